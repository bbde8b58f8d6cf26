#pragma once
// What a plug-in gets when it is registered on an engine: the engine, its messenger and its name.

#include <QString>

namespace platform {

class Engine;
class Messenger;

class PluginRegistrar {
public:
    PluginRegistrar(Engine &engine, QString name)
        : _engine(&engine),
          _name(std::move(name)) {}
    Engine &engine() const { return *_engine; }
    Messenger &messenger() const;
    const QString &name() const { return _name; }

private:
    Engine *_engine;
    QString _name;
};

}  // namespace platform
