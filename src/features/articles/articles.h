#pragma once
// Articles: a titled text in Markdown or HTML with photos, tables, formulas and code, rendered to
// a PDF file and sent as a file message. The attachment menu and the phone attach sheet call
// `composeArticle`; the renderer is usable on its own (tests, benchmark, gallery).

#include "models/message_media.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <stdexcept>

class AppState;
class QWidget;

/// Any refusal of the renderer: a font asset that cannot be read, a malformed embedded picture,
/// a picture the codec cannot decode, a block taller than a page, a body nested too deeply.
class ArticleRenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What the composer hands back: the PDF as a file and the message caption.
struct ArticleResult {
    QString caption;
    MediaFile file;
};

/// The composer's toolbar inserts.
enum class ArticleInsert { bold, italic, photo, table, formula, code };

/// The text one toolbar button puts in place of `selected` (the selection, possibly empty);
/// `photoNumber` is the placeholder's photo number, counted from 1 (photo inserts only).
QString articleInsert(ArticleInsert kind, bool html, const QString &selected, int photoNumber = 0);
/// The file name of an article: the title's letters, digits, "_", "-" and blanks, at most 64
/// grapheme clusters, trimmed ("Article" when nothing is left), followed by ".article.pdf".
QString articleFileName(const QString &title);
/// The message caption: the title, then a line feed and the description when there is one.
QString articleCaption(const QString &title, const QString &description);

/// Renders an article to PDF bytes on a worker thread. Photo n of a "photo:n" picture is
/// `photos[n - 1]`. `description` and `title` are used as given (the composer trims them).
/// Throws ArticleRenderError on the UI thread on any refusal.
QCoro::Task<QByteArray> renderArticle(bool html, QList<QByteArray> photos, bool serif, QString body,
                                      QString description, QString title);
/// The same work done synchronously on the calling thread; throws ArticleRenderError.
QByteArray renderArticleNow(bool html, const QList<QByteArray> &photos, bool serif, const QString &body,
                            const QString &description, const QString &title);

/// Opens the article composer over `context` for the active chat and, when the user attaches the
/// PDF and the chat still takes it, puts the file with its caption into the media send preview.
QCoro::Task<> composeArticle(AppState &state, QWidget *context);
