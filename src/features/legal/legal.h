#pragma once
// The service's two legal documents: LegalScreen, the full-window page that shows one of them from
// the assets in the user's language (or a link to its public page when the asset cannot be
// shown), and TermsAcceptRow, the registration form's check box row whose document names open
// them. The legal feature's one public header.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

enum class LegalDoc { privacy, terms };

/// "assets/legal/<doc>.en.md" for the locale "en", "assets/legal/<doc>.md" for every other one.
QString legalAssetPath(LegalDoc doc);
QString legalAssetPath(LegalDoc doc, const QString &locale);
/// "Политика конфиденциальности" or "Условия использования", translated.
QString legalTitle(LegalDoc doc);
/// Whether a loaded asset is a legal Markdown document: not blank, no HTML page in its first 160
/// characters, and starting with "#" or the translation of "Политика" or "Условия".
bool isLegalMarkdown(const QString &text);
/// The document's public page on the service's web site.
QString legalPublicUrl(LegalDoc doc);

/// One part of a sentence with links: plain, or a link that opens `doc`.
struct LinkedPart {
    QString text;
    std::optional<LegalDoc> doc;
    bool operator==(const LinkedPart &) const = default;
};
/// Splits `sentence` at the first `privacyPhrase` and then, in what follows it, at the first
/// `termsPhrase`; a phrase that is not found gets no link. Never empty.
QList<LinkedPart> linkedParts(const QString &sentence, const QString &privacyPhrase, const QString &termsPhrase);

class LegalScreen : public QWidget {
public:
    LegalScreen(LegalDoc doc, std::function<void()> onClose, QWidget *parent = nullptr);
    /// Pushes the page as an opaque route on the root navigator of `context`'s window (fading in
    /// over 220 ms, out over 180 ms); completes when it is closed.
    static QCoro::Task<> open(QWidget *context, LegalDoc doc);

    bool loaded() const { return _text.has_value(); }
    bool failed() const { return _failed; }
    LegalDoc doc() const { return _doc; }
    /// Runs the back glyph's action.
    void close();
    /// How the page reads its asset (the asset bundle unless a test or the gallery sets another);
    /// returns the previous reader.
    using AssetReader = std::function<std::optional<QString>(const QString &key)>;
    static AssetReader setAssetReader(AssetReader reader);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _load();
    void _build();

    LegalDoc _doc;
    std::function<void()> _onClose;
    std::optional<QString> _text;
    bool _failed = false;
    QWidget *_body = nullptr;
};

/// The terms check box row: a tap on the box reports the negated flag, a tap on a document name
/// opens it. The owner keeps the flag.
class TermsAcceptRow : public QWidget {
public:
    TermsAcceptRow(bool accepted, std::function<void(bool)> onChanged, std::function<void(LegalDoc)> onOpen,
                   QWidget *parent = nullptr);
    /// Rebinds the row to new arguments.
    void setArgs(bool accepted, std::function<void(bool)> onChanged, std::function<void(LegalDoc)> onOpen);
    bool accepted() const { return _accepted; }
    QWidget *box() const { return _box; }
    QLabel *sentence() const { return _sentence; }
    /// Runs the link of `doc` as a tap on it would.
    void activateLink(LegalDoc doc);

private:
    bool _accepted;
    std::function<void(bool)> _onChanged;
    std::function<void(LegalDoc)> _onOpen;
    QWidget *_box;
    QLabel *_sentence;
};
