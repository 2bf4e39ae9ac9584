// `program Class [QTest options]` runs one QTest class of the program as
// QTEST_MAIN would; without a class it has, it lists the ones it has.
#include "tests/qt_test_classes.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <vector>

std::map<std::string, QtTestClass>& QtTestClasses()
{
    static std::map<std::string, QtTestClass> classes;
    return classes;
}

int main(int argc, char** argv)
{
    const auto found = argc > 1 ? QtTestClasses().find(argv[1]) : QtTestClasses().end();
    if (found == QtTestClasses().end()) {
        std::fprintf(stderr, "usage: %s CLASS [QTest options], CLASS one of:\n", argv[0]);
        for (const auto& entry : QtTestClasses())
            std::fprintf(stderr, "  %s\n", entry.first.c_str());
        return 2;
    }
    // The options after the class are QTest's, as if the program had only them.
    std::vector<char*> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    std::unique_ptr<QCoreApplication> app;
    if (found->second.guiless) {
        app = std::make_unique<QCoreApplication>(count, arguments.data());
    } else {
        app = std::make_unique<QApplication>(count, arguments.data());
        app->setAttribute(Qt::AA_Use96Dpi, true);
    }
    const std::unique_ptr<QObject> test = found->second.make();
    return QTest::qExec(test.get(), count, arguments.data());
}
