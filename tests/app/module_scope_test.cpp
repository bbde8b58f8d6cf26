#include "app/module_scope.h"
#include "platform/engine/engine.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace module_scope_test {

namespace {

// Records its destruction, so that the order in which a scope frees its values shows.
struct Tracked {
    static QStringList &destroyed() {
        static QStringList names;
        return names;
    }
    QString name;
    ~Tracked() { destroyed().append(name); }
};
struct First : Tracked {};
struct Second : Tracked {};

TEST(ModuleScope, KeepsOneValueOfEachTypePerWindow) {
    auto mainWindow = std::make_unique<platform::Engine>(platform::EngineProject{}, QString(), 0);
    auto subWindow = std::make_unique<platform::Engine>(platform::EngineProject{}, QStringLiteral("{}"), 1);

    ModuleScope &scope = ModuleScope::of(*mainWindow);
    EXPECT_EQ(&ModuleScope::of(*mainWindow), &scope);
    scope.value<First>().name = QStringLiteral("first");
    scope.value<Second>().name = QStringLiteral("second");
    EXPECT_EQ(scope.value<First>().name, QStringLiteral("first"));
    // The other window starts with its own, fresh value.
    EXPECT_TRUE(ModuleScope::of(*subWindow).value<First>().name.isEmpty());

    // A view anywhere in the window finds the window's scope.
    auto *view = new QWidget;
    auto *inner = new QWidget(view);
    mainWindow->setRootView(view);
    EXPECT_EQ(ModuleScope::find(inner), &scope);
    QWidget outside;
    EXPECT_EQ(ModuleScope::find(&outside), nullptr);

    Tracked::destroyed().clear();
    subWindow.reset();
    mainWindow.reset();
    EXPECT_EQ(Tracked::destroyed(), QStringList({"", "second", "first"}));
}

}  // namespace

}  // namespace module_scope_test
