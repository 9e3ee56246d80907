// The translation unit the tests' precompiled header is built with (see tests/support/CMakeLists.txt).
