#pragma once
// The system's save-as dialog: asks the user where to save one file. The desktop's is the
// Windows file-save dialog on its own COM thread, or Qt's dialog elsewhere; the tests' dialog
// answers from a script. Used by saveWindowsAttachment, the app's one save-as.

#include "platform/files/windows_error.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

class SaveDialog {
public:
    virtual ~SaveDialog() = default;

    /// Shows the dialog titled `title` with `name` proposed; `extension` (without the dot) is
    /// added to a typed name that has none, unless it is empty. Asks before replacing an existing
    /// file. The chosen full path, or none when the user cancelled. Throws WindowsError when the
    /// dialog itself fails. The window keeps painting while it is open.
    virtual QCoro::Task<std::optional<QString>> choosePath(QString name, QString title, QString extension) = 0;

    /// The desktop's dialog.
    static SaveDialog &desktop();
};

/// The folder a save dialog opens in: `lastFolder` (where the last save went) while it exists,
/// else the user's downloads folder, else the pictures folder, else the home folder; never the
/// program's working directory. `downloads` and `pictures` are the system's folders, given so
/// that a test can name its own.
QString saveStartFolder(const QString &lastFolder, const QString &downloads, const QString &pictures);

/// The tests' dialog: records each question and answers it through `answer` (none when unset);
/// an answer that throws is a failing dialog.
class ScriptedSaveDialog final : public SaveDialog {
public:
    struct Question {
        QString name;
        QString title;
        QString extension;
        bool operator==(const Question &) const = default;
    };

    QCoro::Task<std::optional<QString>> choosePath(QString name, QString title, QString extension) override {
        asked.append({name, title, extension});
        co_return answer ? answer(asked.constLast()) : std::nullopt;
    }

    std::function<std::optional<QString>(const Question &)> answer;
    QList<Question> asked;
};

}  // namespace platform
