# Shortcuts for developers; the README's commands are ./run and ./test.
.PHONY: run test clean
run:
	./run
test:
	./test
clean:
	rm -rf build build-asan
