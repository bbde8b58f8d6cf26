// Test entry: an offscreen Qt application around GoogleTest, so that views and timers work.

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The results are written; end here. The gRPC runtime keeps background threads that go on
    // releasing the last calls of a fake server while the process tears down its statics, and
    // gRPC 1.51 can trip an internal reference-count assertion there (seen about once in a
    // thousand test processes on a loaded machine), which would turn a passed test into a crash.
    std::fflush(nullptr);
    std::_Exit(result);
}
