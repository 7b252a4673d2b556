// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QSvgRenderer>
#include <QTemporaryDir>

namespace {

// The types come from this tree's data folder and the system's definitions copied beside it,
// never from what happens to be installed; set before anything reads the database.
const bool kOwnDataFolders = [] {
  qputenv("XDG_DATA_HOME", PULSEDEX_XDG_DATA_HOME);
  qputenv("XDG_DATA_DIRS", PULSEDEX_XDG_DATA_HOME "/none");
  return true;
}();

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

class DataFileType : public ::testing::Test {
 protected:
  std::string TypeOf(const char* name, const QByteArray& bytes) {
    const QString path = folder_.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    return types_.mimeTypeForFile(path).name().toStdString();
  }

  QTemporaryDir folder_;
  QMimeDatabase types_;
};

TEST_F(DataFileType, DiagramsAreKnownByTheirFirstLine) {
  const QByteArray diagram = ReadFile(QStringLiteral(PULSEDEX_EXAMPLES "/spi-transfer.dtx"));
  ASSERT_TRUE(diagram.startsWith(";Pulsedex data file\r\n"));
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"windows-1251.dtx", diagram},
      {"utf-8-with-mark.dtx", "\xEF\xBB\xBF" + diagram},
      {"no-extension", diagram},
  };
  for (const auto& c : cases) EXPECT_EQ(TypeOf(c.name, c.bytes), "application/x-pulsedex-dtx");

  const QMimeType type = types_.mimeTypeForName(QStringLiteral("application/x-pulsedex-dtx"));
  EXPECT_TRUE(type.inherits(QStringLiteral("text/plain")));  // text editors offer to open it
  EXPECT_EQ(type.iconName().toStdString(), "pulsedex");
}

// TeX's documented sources share the extension; installing the program must not take them over.
TEST_F(DataFileType, TexSourcesWithTheSameExtensionStayTex) {
#ifndef PULSEDEX_HAVE_SYSTEM_MIME
  GTEST_SKIP() << "the system's shared MIME database is not installed";
#endif
  EXPECT_EQ(TypeOf("ltxdoc.dtx", "% \\iffalse meta-comment\n% \\fi\n\\documentclass{ltxdoc}\n"),
            "text/x-tex");
}

TEST(ProgramIcon, ResourcesHoldEveryThemeSizeDrawn) {
  QSvgRenderer svg(QStringLiteral(":/icons/pulsedex.svg"));
  EXPECT_TRUE(svg.isValid());
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString path = QStringLiteral(":/icons/pulsedex-%1.png").arg(size);
    const QImage image(path);
    ASSERT_FALSE(image.isNull()) << path.toStdString();
    EXPECT_EQ(image.size(), QSize(size, size)) << path.toStdString();
    // The icon is drawn on a 32-unit grid: clear outside the page, a black frame at 2..4 and
    // white between the frame and the clock at 4..6.
    const int frame_row = 3 * size / 32, page_row = 5 * size / 32;
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << path.toStdString();
    EXPECT_LT(qGray(image.pixel(size / 2, frame_row)), 128) << path.toStdString();
    EXPECT_EQ(image.pixel(size / 2, page_row), 0xFFFFFFFFu) << path.toStdString();
  }
}

}  // namespace
