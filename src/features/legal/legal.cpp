#include "features/legal/legal.h"

#include "build_info.h"
#include "app/root_navigator.h"
#include "features/legal/legal_metrics.h"
#include "features/news/news.h"
#include "l10n/l10n.h"
#include "platform/url_launcher/url_launcher.h"
#include "services/safe_external_uri.h"
#include "util/assets.h"
#include "util/text_style.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

QString legalAssetPath(LegalDoc doc, const QString &locale) {
    const QString name = doc == LegalDoc::privacy ? QStringLiteral("privacy") : QStringLiteral("terms");
    return QStringLiteral("assets/legal/") + name + (locale == QLatin1String("en") ? ".en.md" : ".md");
}

QString legalAssetPath(LegalDoc doc) { return legalAssetPath(doc, l10n::L10n::current().locale()); }

QString legalTitle(LegalDoc doc) {
    return doc == LegalDoc::privacy ? l10n::tr("Политика конфиденциальности") : l10n::tr("Условия использования");
}

bool isLegalMarkdown(const QString &text) {
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace()) ++start;
    const QString rest = text.mid(start);
    if (rest.isEmpty()) return false;
    const QString head = rest.left(legalm::kSniff).toLower();
    if (head.contains(QLatin1String("<!doctype")) || head.contains(QLatin1String("<html"))) return false;
    const QString trimmed = rest.trimmed();
    return trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(l10n::tr("Политика")) ||
           trimmed.startsWith(l10n::tr("Условия"));
}

QString legalPublicUrl(LegalDoc doc) {
    return QString::fromLatin1(buildinfo::webSite()) + (doc == LegalDoc::privacy ? "/legal/privacy/" : "/legal/terms/");
}

QList<LinkedPart> linkedParts(const QString &sentence, const QString &privacyPhrase, const QString &termsPhrase) {
    QList<LinkedPart> parts;
    QString remaining = sentence;
    const auto eatUntil = [&](const QString &phrase, LegalDoc doc) {
        if (phrase.isEmpty()) return;
        const qsizetype at = remaining.indexOf(phrase);
        if (at < 0) return;
        if (at > 0) parts.append({remaining.left(at), std::nullopt});
        parts.append({phrase, doc});
        remaining = remaining.mid(at + phrase.size());
    };
    eatUntil(privacyPhrase, LegalDoc::privacy);
    eatUntil(termsPhrase, LegalDoc::terms);
    if (!remaining.isEmpty()) parts.append({remaining, std::nullopt});
    if (parts.isEmpty()) parts.append({sentence, std::nullopt});
    return parts;
}

// ---- LegalScreen ------------------------------------------------------------------------------

namespace {

QLabel *plainLabel(const QString &text, double size, QColor color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ts(color, {.size = size}).font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A label that runs an action on a click.
class TapLabel : public QLabel {
public:
    TapLabel(const QString &text, std::function<void()> onTap, QWidget *parent)
        : QLabel(text, parent),
          _onTap(std::move(onTap)) {
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

}  // namespace

LegalScreen::LegalScreen(LegalDoc doc, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent),
      _doc(doc),
      _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("LegalScreen"));
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(this);
    header->setFixedHeight(legalm::kHeaderHeight);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 16, 0);
    auto *back = new TapLabel(
        QStringLiteral("‹"), [this] { close(); }, header);
    back->setObjectName(QStringLiteral("legal-back"));
    back->setFont(ts(legalm::kWhite, {.size = 28}).font());
    QPalette palette = back->palette();
    palette.setColor(QPalette::WindowText, legalm::kWhite);
    back->setPalette(palette);
    back->setAccessibleName(l10n::tr("Назад"));
    row->addWidget(back);
    auto *title = plainLabel(legalTitle(doc), 16, legalm::kWhite, header);
    title->setObjectName(QStringLiteral("legal-title"));
    title->setFont(ts(legalm::kWhite, {.size = 16, .weight = 600}).font());
    title->setMinimumWidth(0);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    column->addWidget(header);
    auto *hairline = new QWidget(this);
    hairline->setFixedHeight(1);
    hairline->setAutoFillBackground(true);
    QPalette line = hairline->palette();
    line.setColor(QPalette::Window, legalm::kHairline);
    hairline->setPalette(line);
    column->addWidget(hairline);
    _body = new QWidget(this);
    column->addWidget(_body, 1);
    _load();
}

namespace {
LegalScreen::AssetReader &assetReader() {
    static LegalScreen::AssetReader reader = [](const QString &key) { return Assets::text(key); };
    return reader;
}
}  // namespace

LegalScreen::AssetReader LegalScreen::setAssetReader(AssetReader reader) {
    AssetReader previous = assetReader();
    assetReader() = reader ? std::move(reader) : [](const QString &key) { return Assets::text(key); };
    return previous;
}

void LegalScreen::_load() {
    const std::optional<QString> text = assetReader()(legalAssetPath(_doc));
    if (text && isLegalMarkdown(*text)) _text = *text;
    else _failed = true;
    _build();
}

void LegalScreen::_build() {
    auto *layout = new QVBoxLayout(_body);
    layout->setContentsMargins(0, 0, 0, 0);
    if (_failed) {
        layout->addStretch(1);
        auto *message = plainLabel(l10n::tr("Не удалось открыть"), 14, legalm::kWhite, _body);
        message->setAlignment(Qt::AlignCenter);
        layout->addWidget(message);
        const LegalDoc doc = _doc;
        auto *link = new TapLabel(
            l10n::tr("Открыть на сайте"),
            [doc] {
                platform::UrlLauncher::instance().openExternal(legalPublicUrl(doc),
                                                               [](const QString &s) { return safeExternalUri(s); });
            },
            _body);
        link->setObjectName(QStringLiteral("legal-public-link"));
        QFont font = ts(legalm::kLink, {.size = 14}).font();
        font.setUnderline(true);
        link->setFont(font);
        QPalette palette = link->palette();
        palette.setColor(QPalette::WindowText, legalm::kLink);
        link->setPalette(palette);
        link->setAlignment(Qt::AlignCenter);
        layout->addWidget(link, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        return;
    }
    auto *scroll = new QScrollArea(_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget;
    auto *inner = new QVBoxLayout(holder);
    inner->setContentsMargins(24, 16, 24, 24);
    auto *markdown = new NewsMarkdownBody(*_text, holder);
    markdown->setObjectName(QStringLiteral("legal-markdown"));
    inner->addWidget(markdown);
    inner->addStretch(1);
    scroll->setWidget(holder);
    // The page's own fill shows through: the scroll area would fill its content with the palette.
    holder->setAutoFillBackground(false);
    layout->addWidget(scroll);
}

void LegalScreen::close() {
    if (_onClose) {
        const auto onClose = _onClose;
        onClose();
        return;
    }
    if (RootNavigator *navigator = RootNavigator::of(this)) navigator->maybePop();
}

void LegalScreen::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) close();
    else QWidget::keyPressEvent(event);
}

void LegalScreen::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), legalm::kPage);
}

QCoro::Task<> LegalScreen::open(QWidget *context, LegalDoc doc) {
    RootNavigator *navigator = context ? RootNavigator::of(context) : nullptr;
    if (!navigator) co_return;
    auto *page = new LegalScreen(doc, {});
    auto *fade = new QGraphicsOpacityEffect(page);
    page->setGraphicsEffect(fade);
    auto *in = new QVariantAnimation(page);
    in->setDuration(legalm::kFadeInMs);
    in->setStartValue(0.0);
    in->setEndValue(1.0);
    QObject::connect(in, &QVariantAnimation::valueChanged, fade,
                     [fade](const QVariant &v) { fade->setOpacity(v.toDouble()); });
    QObject::connect(in, &QVariantAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
    in->start(QAbstractAnimation::DeleteWhenStopped);
    page->setFocus();
    co_await navigator->push(page, RootNavigator::RouteKind::page);
}

// ---- TermsAcceptRow ---------------------------------------------------------------------------

namespace {

class CheckBox : public QWidget {
public:
    CheckBox(bool accepted, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _accepted(accepted),
          _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("terms-checkbox"));
        // 20 × 20, one down and ten of space at its right, all of it tappable.
        setFixedSize(legalm::kBox + 10, legalm::kBox + 1);
        setCursor(Qt::PointingHandCursor);
    }
    void setAccepted(bool accepted) {
        if (accepted == _accepted) return;
        _accepted = accepted;
        update();
    }
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0.5, 1.5, legalm::kBox - 1, legalm::kBox - 1);
        painter.setPen(QPen(_accepted ? legalm::kBoxOnBorder : legalm::kBoxOffBorder, 1));
        painter.setBrush(_accepted ? legalm::kBoxOn : legalm::kBoxOff);
        painter.drawRoundedRect(box, legalm::kBoxRadius, legalm::kBoxRadius);
        if (_accepted) {
            QPen pen(legalm::kWhite, 2);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            const QPointF c = box.center();
            painter.drawPolyline(QList<QPointF>{c + QPointF(-4.5, 0), c + QPointF(-1.5, 3), c + QPointF(4.5, -3.5)});
        }
    }

private:
    bool _accepted;
    std::function<void()> _onTap;
};

QString richSentence(const QList<LinkedPart> &parts) {
    QString html = QStringLiteral("<span style=\"color:%1\">").arg(legalm::kPlain.name(QColor::HexArgb));
    for (const LinkedPart &part : parts) {
        const QString text = part.text.toHtmlEscaped();
        if (part.doc)
            html +=
                QStringLiteral("<a href=\"legal:%1\" style=\"color:%2; font-weight:600; text-decoration:none\">%3</a>")
                    .arg(*part.doc == LegalDoc::privacy ? "privacy" : "terms", legalm::kLink.name(), text);
        else html += text;
    }
    return html + QStringLiteral("</span>");
}

}  // namespace

TermsAcceptRow::TermsAcceptRow(bool accepted, std::function<void(bool)> onChanged, std::function<void(LegalDoc)> onOpen,
                               QWidget *parent)
    : QWidget(parent),
      _accepted(accepted),
      _onChanged(std::move(onChanged)),
      _onOpen(std::move(onOpen)) {
    setObjectName(QStringLiteral("TermsAcceptRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 16, 0, 0);
    row->setSpacing(0);
    _box = new CheckBox(
        accepted,
        [this] {
            if (_onChanged) _onChanged(!_accepted);
        },
        this);
    row->addWidget(_box, 0, Qt::AlignTop);
    const QList<LinkedPart> parts =
        linkedParts(l10n::tr("Я принимаю политику конфиденциальности и условия использования"),
                    l10n::tr("политику конфиденциальности"), l10n::tr("условия использования"));
    _sentence = new QLabel(richSentence(parts), this);
    _sentence->setTextFormat(Qt::RichText);
    _sentence->setWordWrap(true);
    _sentence->setFont(ts(legalm::kWhite, {.size = legalm::kSentenceSize, .height = 1.4}).font());
    connect(_sentence, &QLabel::linkActivated, this, [this](const QString &link) {
        activateLink(link == QLatin1String("legal:privacy") ? LegalDoc::privacy : LegalDoc::terms);
    });
    row->addWidget(_sentence, 1);
}

void TermsAcceptRow::setArgs(bool accepted, std::function<void(bool)> onChanged, std::function<void(LegalDoc)> onOpen) {
    _accepted = accepted;
    _onChanged = std::move(onChanged);
    _onOpen = std::move(onOpen);
    static_cast<CheckBox *>(_box)->setAccepted(accepted);
}

void TermsAcceptRow::activateLink(LegalDoc doc) {
    if (_onOpen) _onOpen(doc);
}
