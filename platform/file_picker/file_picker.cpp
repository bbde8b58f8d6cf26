/*
 * Answers requests for files through one process-wide picker that can be swapped at run time. The
 * dialog picker turns a request into a name filter, runs a modal file dialog and describes the
 * chosen paths without reading the files. The scripted picker shows nothing: it logs the request
 * and takes the next queued answer.
 */
#include "platform/file_picker/file_picker.h"

#include <QFileDialog>
#include <QFileInfo>

namespace platform {
namespace {

// Not owned, so whoever sets a picker must reset this before destroying it; null selects the
// built-in dialog picker.
FilePicker *g_picker = nullptr;

QStringList globs(const QStringList &extensions) {
    QStringList out;
    for (const QString &ext : extensions) out << QStringLiteral("*.") + ext;
    return out;
}

const QStringList &imageExtensions() {
    static const QStringList list{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                  QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("bmp"),
                                  QStringLiteral("heic"), QStringLiteral("heif")};
    return list;
}

const QStringList &videoExtensions() {
    static const QStringList list{QStringLiteral("mp4"), QStringLiteral("mov"),  QStringLiteral("webm"),
                                  QStringLiteral("mkv"), QStringLiteral("m4v"),  QStringLiteral("avi"),
                                  QStringLiteral("3gp"), QStringLiteral("mpeg"), QStringLiteral("mpg"),
                                  QStringLiteral("wmv"), QStringLiteral("flv"),  QStringLiteral("ogv"),
                                  QStringLiteral("ts")};
    return list;
}

}  // namespace

FilePicker &FilePicker::instance() {
    static DialogFilePicker system;
    return g_picker ? *g_picker : system;
}

void FilePicker::setInstance(FilePicker *picker) { g_picker = picker; }

QString DialogFilePicker::nameFilter(const PickRequest &request) {
    switch (request.type) {
    case PickType::any: return {};
    case PickType::image: return QStringLiteral("%1 (%2)").arg(request.label, globs(imageExtensions()).join(u' '));
    case PickType::media:
        return QStringLiteral("%1 (%2)").arg(request.label, globs(imageExtensions() + videoExtensions()).join(u' '));
    // A label "Docs" with extensions pdf and txt gives "Docs (*.pdf *.txt)".
    case PickType::custom: return QStringLiteral("%1 (%2)").arg(request.label, globs(request.extensions).join(u' '));
    }
    // Reached only if the type holds a value outside the enumerators; like PickType::any, it then
    // sets no filter.
    return {};
}

std::optional<QList<PickedFile>> DialogFilePicker::pick(const PickRequest &request, QWidget *parent) {
    const QString filter = nameFilter(request);
    QStringList paths;
    if (request.multiple) paths = QFileDialog::getOpenFileNames(parent, {}, {}, filter);
    else if (const QString one = QFileDialog::getOpenFileName(parent, {}, {}, filter); !one.isEmpty()) paths << one;
    if (paths.isEmpty()) return std::nullopt;
    QList<PickedFile> out;
    for (const QString &path : std::as_const(paths)) {
        const QFileInfo info(path);
        // The bytes field stays unset even when the request has withData, so callers must read the
        // contents through the path.
        out.append(PickedFile{.name = info.fileName(), .path = info.absoluteFilePath(), .size = info.size()});
    }
    return out;
}

std::optional<QList<PickedFile>> ScriptedFilePicker::pick(const PickRequest &request, QWidget *) {
    // Recorded before the queue is checked, so requests that end as a cancel are logged too.
    requests.append(request);
    if (answers.isEmpty()) return std::nullopt;
    return answers.takeFirst();
}

}  // namespace platform
