// SPDX-License-Identifier: MIT
// Hundreds of commands in a row must not make the program grow.
#include <QTemporaryDir>
#include <QUndoStack>
#include <fstream>

#include "form_fixture.h"

namespace pulsedex::app {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

using testing_support::FormTest;

// Resident memory in KiB, as the kernel counts it.
long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST_F(FormTest, BuildResetLoadAndSaveHundredsOfTimesWithoutGrowing) {
  QTemporaryDir dir;
  const QString example = QString::fromUtf8(PULSEDEX_EXAMPLES) + "/sram-read.dtx";
  const QString saved = dir.filePath("soak.dtx");
  auto cycle = [&] {
    dialogs_.open_answer = example;
    Form().OnLoadData();
    Form().OnBuild();
    dialogs_.save_answer = saved;
    dialogs_.yes_no_answer = true;  // the file of the cycle before is replaced
    Form().OnSaveDataAs();
    Form().OnNew();
    // The undo history keeps every load and reset by design; dropping it each cycle leaves
    // everything else to be measured (and a step that is never freed to LeakSanitizer).
    Form().UndoStack()->clear();
  };
  for (int i = 0; i < 50; ++i) cycle();  // caches, fonts and the surface settle first
  const long settled = ResidentKiB();
  for (int i = 0; i < 1000; ++i) cycle();
  EXPECT_TRUE(dialogs_.errors.empty());
  // The sanitizer's quarantine holds freed blocks back, so resident size grows there whatever the
  // program does; in that build LeakSanitizer, run at exit, is the check.
  if (kAddressSanitizer) GTEST_SKIP() << "resident size is not measured under AddressSanitizer";
  // A leak of one small table per cycle (some 10 KiB) would add about 10 MiB.
  const long grown = ResidentKiB() - settled;
  EXPECT_LT(grown, 4 * 1024) << "settled at " << settled << " KiB";
  RecordProperty("grown_kib", std::to_string(grown));
}

}  // namespace
}  // namespace pulsedex::app
