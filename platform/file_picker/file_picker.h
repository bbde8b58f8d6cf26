#pragma once
// The system file picker: one or several files of any type, media, images or a list of
// extensions, with or without their contents. The composer's file intake asks it; tests install a
// scripted picker that answers from a queue and records what was asked.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace platform {

enum class PickType { any, media, image, custom };

struct PickRequest {
    PickType type = PickType::any;
    QStringList extensions{};  // custom only: lower-case, without dots
    bool multiple = false;
    bool withData = false;  // the caller wants the contents
    QString label{};        // the filter's name in the dialog, already translated
    bool operator==(const PickRequest &) const = default;
};

struct PickedFile {
    QString name{};
    QString path{};                     // empty when the platform gives none
    qint64 size = 0;                    // bytes; 0 when not known
    std::optional<QByteArray> bytes{};  // the contents, when the platform gave them
};

class FilePicker {
public:
    virtual ~FilePicker() = default;

    /// Lets the user choose files over `parent` (may be null). None when cancelled; an empty
    /// list is never returned. The system picker gives path and size only, even with
    /// `withData`: callers read contents off the UI thread.
    virtual std::optional<QList<PickedFile>> pick(const PickRequest &request, QWidget *parent) = 0;

    /// The process-wide picker: the system's, unless a test set another.
    static FilePicker &instance();
    /// Replaces the process-wide picker (not owned); nullptr brings the system's back.
    static void setInstance(FilePicker *picker);
};

/// The system picker through QFileDialog, with one name filter per set.
class DialogFilePicker : public FilePicker {
public:
    std::optional<QList<PickedFile>> pick(const PickRequest &request, QWidget *parent) override;
    /// The dialog's name filter for `request` (its label and "(*.png *.jpg …)"); empty for any type.
    static QString nameFilter(const PickRequest &request);
};

/// A picker for tests: answers from `answers` in order (none once they run out, as a cancel),
/// records every request, and installs itself while it lives.
class ScriptedFilePicker : public FilePicker {
public:
    ScriptedFilePicker() { setInstance(this); }
    ~ScriptedFilePicker() override { setInstance(nullptr); }
    std::optional<QList<PickedFile>> pick(const PickRequest &request, QWidget *parent) override;

    QList<std::optional<QList<PickedFile>>> answers;
    QList<PickRequest> requests;
};

}  // namespace platform
