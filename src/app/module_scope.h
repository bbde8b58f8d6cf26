#pragma once
// The application module's per-window values. Every window runs the module on its own engine,
// so a value that the module keeps "once" exists once per engine: it lives in that engine's
// ModuleScope and ends with it.

#include <QObject>

#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

class QWidget;

namespace platform {
class Engine;
}

class ModuleScope : public QObject {
    Q_OBJECT
public:
    /// The scope of `engine`, made on first use as a child of the engine.
    static ModuleScope &of(platform::Engine &engine);
    /// The scope of the window that holds `widget`, or nullptr outside any engine's view.
    static ModuleScope *find(const QWidget *widget);

    ~ModuleScope() override;

    platform::Engine &engine() const { return *_engine; }

    /// This window's value of type `T`, default-constructed on first use. Values are destroyed
    /// with the scope, the latest made first.
    template <class T>
    T &value() {
        const std::type_index key(typeid(T));
        for (const auto &entry : _values) {
            if (entry.first == key) return *static_cast<T *>(entry.second.get());
        }
        auto made = std::make_shared<T>();
        T &ref = *made;
        _values.emplace_back(key, std::move(made));
        return ref;
    }

private:
    explicit ModuleScope(platform::Engine &engine);

    platform::Engine *_engine;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> _values;
};
