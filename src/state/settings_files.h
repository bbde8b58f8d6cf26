#pragma once
// The two file operations of the settings screens: saving bytes to a file the user chooses, and
// picking one JSON file. The desktop uses its file dialogs; tests put their own in the state's
// environment.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class SettingsFiles {
public:
    struct Picked {
        QByteArray bytes;
        QString name;  // the file's name without its folder
    };

    virtual ~SettingsFiles() = default;

    /// Asks where to save `bytes` (the dialog titled `title`, suggesting `suggestedName`) and
    /// writes them there. The chosen path, none when the user cancelled; throws when the file
    /// cannot be written.
    virtual QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString title, QString suggestedName) = 0;
    /// Lets the user pick one ".json" file. None when cancelled or when the file is empty or
    /// cannot be read.
    virtual QCoro::Task<std::optional<Picked>> pickJsonFile() = 0;

    /// The desktop's dialogs.
    static SettingsFiles &desktop();
};
