/*
 * Builds an article dialog, turns what is typed into a PDF through a renderer, and hands the file
 * with its caption to the media preview of the chat it was started from. User input changes a few
 * fields, and _refresh then redraws texts, counters, error and button state from them, while
 * _applyStyle does the same for colours and fonts. Picking a photo and rendering are coroutines
 * during which the dialog can close or be destroyed, so each rechecks a QPointer and _closed after
 * waiting. A finished render stores _result before accept(), because composeArticle reads it as
 * soon as the dialog reports that it has finished.
 */
#include "features/articles/article_composer.h"

#include "features/articles/article_metrics.h"
#include "features/articles/article_tokens.h"
#include "features/chat/file_intake.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/kit_controls.h"
#include "widgets/svg_icon.h"

#include <QAbstractButton>
#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace am = article_metrics;

namespace article_composer {

// Shared by every dialog in the process. finish() reads it when it starts a render, so a
// replacement also applies to dialogs that are already open.
ArticleComposer::Renderer g_renderer = &renderArticle;

// `tip` holds the untranslated source string. _refresh passes it through l10n::tr each time, so
// tooltips follow a language change.
struct Tool {
    ArticleInsert kind;
    const char *tip;
    QString icon;
};

// The order here is also the order of the buttons in _tools: _refresh and toolButton match the two
// lists by index, so a new entry needs no other change as long as _build walks this list.
const QList<Tool> &tools() {
    static const QList<Tool> list{
        {ArticleInsert::bold, "Жирный", u"M7 5h6a3.5 3.5 0 0 1 0 7H7zM7 12h7a3.5 3.5 0 0 1 0 7H7z"_s},
        {ArticleInsert::italic, "Курсив", u"M19 4h-9M14 20H5M15 4L9 20"_s},
        {ArticleInsert::photo, "Фото",
         u"M4 5h16a1 1 0 0 1 1 1v12a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V6a1 1 0 0 1 1-1zM8.5 10.5a1.5 1.5 0 1 0 0-3 1.5 1.5 "
         u"0 0 0 "
         u"0 3zM21 15l-5-5L5 19"_s},
        {ArticleInsert::table, "Таблица", u"M3 5h18v14H3zM3 10h18M3 15h18M12 5v14"_s},
        {ArticleInsert::formula, "Формула", u"M18 5H6l6 7-6 7h12"_s},
        {ArticleInsert::code, "Код", u"M16 18l6-6-6-6M8 6l-6 6 6 6"_s},
    };
    return list;
}

// Works in one pass over the input, so the ampersands it writes are not escaped again: `a<b`
// becomes `a&lt;b`, not `a&amp;lt;b`.
QString htmlEscaped(const QString &text) {
    QString out;
    // A lower bound, since each escaped character grows to four or more; the string still expands
    // when needed.
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += u"&amp;"_s; break;
        case '<': out += u"&lt;"_s; break;
        case '>': out += u"&gt;"_s; break;
        case '"': out += u"&quot;"_s; break;
        case '\'': out += u"&#39;"_s; break;
        case '/': out += u"&#47;"_s; break;
        default: out += c;
        }
    }
    return out;
}

// A toolbar button: its icon painted in the theme's colours, a hover fill, an accessible name.
class ToolButton : public QAbstractButton {
public:
    ToolButton(AppState &state, QString icon, QWidget *parent)
        : QAbstractButton(parent),
          _state(state),
          _icon(std::move(icon)) {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(int(am::kToolbarButton), int(am::kToolbarButton));
        // Makes Qt repaint the button when the pointer enters or leaves; the underMouse() test in
        // paintEvent relies on that.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // Read on each paint and not stored, so a repaint is enough to pick up a new theme.
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.hover);
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        const double size = am::kToolbarIcon;
        SvgIcon::paint(p, QRectF((width() - size) / 2, (height() - size) / 2, size, size),
                       {.path = _icon, .size = size, .color = isEnabled() ? t.text : t.faint, .strokeWidth = 1.8});
    }

private:
    AppState &_state;
    QString _icon;
};

// Creates the label and registers it in `captions`, through which _applyStyle sets its font. Plain
// text format keeps Qt from reading a caption as rich text.
QLabel *caption(QWidget *parent, QList<QLabel *> &captions) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    captions.append(label);
    return label;
}

}  // namespace article_composer

// ---- Pure helpers -------------------------------------------------------------------------

QString articleInsert(ArticleInsert kind, bool html, const QString &selected, int photoNumber) {
    const QString filled = selected.isEmpty() ? l10n::tr("Текст") : selected;
    switch (kind) {
    case ArticleInsert::bold: return html ? u"<strong>"_s + filled + u"</strong>"_s : u"**"_s + filled + u"**"_s;
    case ArticleInsert::italic: return html ? u"<em>"_s + filled + u"</em>"_s : u"*"_s + filled + u"*"_s;
    // HTML code is escaped so that tags in the selection show as text; a Markdown fence takes it
    // verbatim. The blank lines around the fence part it from neighbouring paragraphs.
    case ArticleInsert::code:
        return html ? u"<pre><code>"_s + article_composer::htmlEscaped(selected) + u"</code></pre>"_s
                    : u"\n\n```\n"_s + selected + u"\n```\n\n"_s;
    case ArticleInsert::table:
        return html ? u"\n<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></table>\n"_s
                    : u"\n\n| A | B |\n| --- | --- |\n| 1 | 2 |\n\n"_s;
    // The same MathML goes into both formats, so `html` is not consulted.
    case ArticleInsert::formula:
        return u"\n\n<math><mfrac><mi>a</mi><mi>b</mi></mfrac><mo>=</mo><msup><mi>x</mi><mn>2</mn></msup></math>\n\n"_s;
    // The placeholder refers to a picture by number, counted from 1. In the Markdown form arg()
    // applies to the last literal only, so a percent sign in the translated word could not be
    // taken for a place marker.
    case ArticleInsert::photo:
        return html ? u"\n<img src=\"photo:%1\">\n"_s.arg(photoNumber)
                    : u"\n\n!["_s + l10n::tr("Фото") + u"](photo:%1)\n\n"_s.arg(photoNumber);
    }
    return {};
}

QString articleFileName(const QString &title) {
    // Matches whatever is not a letter, digit, underscore, space or hyphen, so `a/b: c` is reduced
    // to `ab c`.
    static const QRegularExpression unwanted(u"[^\\p{L}\\p{N}_ \\-]"_s);
    QString kept = title.trimmed();
    kept.remove(unwanted);
    // Counts user-visible characters, not QChars, so the cut cannot split a surrogate pair.
    // toNextBoundary() returns -1 at the end, which stops the loop and leaves a short or empty
    // title whole.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, kept);
    int count = 0;
    qsizetype end = kept.size();
    for (qsizetype at = clusters.toNextBoundary(); at > 0; at = clusters.toNextBoundary()) {
        if (++count == am::kFileNameClusters) {
            end = at;
            break;
        }
    }
    kept = kept.left(end).trimmed();
    return (kept.isEmpty() ? u"Article"_s : kept) + u".article.pdf"_s;
}

// The line break is added only with a description, so a lone title has no trailing empty line.
QString articleCaption(const QString &title, const QString &description) {
    return description.isEmpty() ? title : title + u'\n' + description;
}

// ---- The dialog ---------------------------------------------------------------------------

void ArticleComposer::setRenderer(Renderer renderer) {
    // Null restores the default, so the pointer that finish() calls is never null.
    article_composer::g_renderer = renderer ? renderer : &renderArticle;
}

ArticleComposer::ArticleComposer(AppState &state, QWidget *parent)
    : QDialog(parent),
      _state(state) {
    // The style sheet in _applyStyle selects the dialog by this name.
    setObjectName(u"ArticleComposer"_s);
    setModal(true);
    // Has to come first: _applyStyle and _refresh dereference the widgets created here without
    // null checks.
    _build();
    _applyStyle();
    // Covers theme and font scale; translated texts are renewed through changeEvent instead.
    connect(&state, &AppState::changed, this, [this] { _applyStyle(); });
    _refresh();
}

void ArticleComposer::_build() {
    using article_composer::caption;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setObjectName(u"ArticleContent"_s);
    content->setFixedWidth(am::kContentWidth);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(int(am::kPadding), int(am::kPadding), int(am::kPadding), int(am::kPadding));
    column->setSpacing(int(am::kSpacing));

    // Must stay the first caption created, because _refresh writes the heading into
    // _captions.first().
    auto *heading = caption(content, _captions);
    heading->setObjectName(u"ArticleHeading"_s);
    column->addWidget(heading);

    // Fills the member pointers through its reference parameters. The connected slot captures
    // `this` alone, so nothing in it refers to locals of _build after that returns.
    auto field = [&](QLineEdit *&edit, QLabel *&count, int limit, const char *name) {
        auto *label = caption(content, _captions);
        label->setObjectName(QLatin1String(name));
        edit = new QLineEdit(content);
        // The limit counts UTF-16 units, as does text().size() in the counter, so the two agree at
        // the maximum.
        edit->setMaxLength(limit);
        count = caption(content, _captions);
        count->setObjectName(u"ArticleCounter"_s);
        count->setAlignment(Qt::AlignRight);
        auto *top = new QHBoxLayout;
        top->addWidget(label, 1);
        top->addWidget(count);
        column->addLayout(top);
        column->addWidget(edit);
        connect(edit, &QLineEdit::textChanged, this, [this] { _refresh(); });
    };
    field(_title, _titleCount, am::kTitleLimit, "ArticleTitleLabel");
    field(_description, _descriptionCount, am::kDescriptionLimit, "ArticleDescriptionLabel");

    auto *choosers = new QHBoxLayout;
    choosers->setSpacing(int(am::kSpacing));
    // The option order matters: setHtml and setSerif select by index, 0 for false and 1 for true.
    _formatChooser = new KitSegmented<bool>(
        _state, {{false, u"Markdown"_s}, {true, u"HTML"_s}}, false, [this](const bool &v) { setHtml(v); }, content);
    _fontChooser = new KitSegmented<bool>(
        _state, {{false, u"Inter"_s}, {true, u"DejaVu Serif"_s}}, false, [this](const bool &v) { setSerif(v); },
        content);
    choosers->addWidget(_formatChooser, 1);
    choosers->addWidget(_fontChooser, 1);
    column->addLayout(choosers);

    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(4);
    for (const article_composer::Tool &tool : article_composer::tools()) {
        auto *button = new article_composer::ToolButton(_state, tool.icon, content);
        const ArticleInsert kind = tool.kind;
        connect(button, &QAbstractButton::clicked, this, [this, kind] {
            // A photo needs a picture before there is anything to refer to, so its placeholder is
            // inserted later by addPhoto.
            if (kind == ArticleInsert::photo) {
                _startPhoto();
            } else {
                insert(kind);
            }
        });
        _tools.append(button);
        toolbar->addWidget(button);
    }
    toolbar->addStretch(1);
    column->addLayout(toolbar);

    _bodyLabel = caption(content, _captions);
    _bodyLabel->setObjectName(u"ArticleBodyLabel"_s);
    column->addWidget(_bodyLabel);
    _body = new QPlainTextEdit(content);
    _body->setObjectName(u"ArticleBody"_s);
    // Lets eventFilter notice the first time the body gets focus, which decides where insert()
    // puts its text.
    _body->installEventFilter(this);
    column->addWidget(_body);

    _errorLabel = new QLabel(content);
    _errorLabel->setObjectName(u"ArticleError"_s);
    _errorLabel->setTextFormat(Qt::PlainText);
    _errorLabel->setWordWrap(true);
    column->addWidget(_errorLabel);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = new QPushButton(content);
    _attach = new QPushButton(content);
    _attach->setObjectName(u"ArticleAttach"_s);
    // Enter in a single-line field triggers this button. Cancel has autoDefault turned off so that
    // it does not become the default when it gets focus.
    _attach->setDefault(true);
    _cancel->setAutoDefault(false);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_attach, &QPushButton::clicked, this, [this] { _startFinish(); });
    actions->addWidget(_cancel);
    actions->addWidget(_attach);
    column->addLayout(actions);
    column->addStretch(1);
    // Content taller than the cap is reached through the scroll area.
    resize(am::kContentWidth, std::min(am::kDialogMaxHeight, content->sizeHint().height()));
}

// Finds the kind's index in tools() and takes the button at that index; null for a kind that is
// not listed.
QAbstractButton *ArticleComposer::toolButton(ArticleInsert kind) const {
    const auto &list = article_composer::tools();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].kind == kind) return _tools.value(i);
    return nullptr;
}

// Runs at construction and on each state change, so it rebuilds the whole sheet and sets every
// size afresh instead of adjusting the previous ones.
void ArticleComposer::_applyStyle() {
    const ThemeTokens &t = *_state.tokens();
    const QFont font = ts(t.text, {.size = 13.5 * t.fontScale}).font();
    // HexArgb keeps the alpha of translucent colours; a plain name() would drop it.
    const QString field =
        u"QLineEdit, QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; padding: "
        u"6px 10px; selection-background-color: %4; }"
        u"QLineEdit:focus, QPlainTextEdit:focus { border-color: %4; }"_s.arg(
            t.fieldBg.name(QColor::HexArgb), t.text.name(), t.border.name(QColor::HexArgb), t.accent.name());
    const QString buttons =
        u"QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 10px; padding: 7px "
        u"16px; }"
        u"QPushButton#ArticleAttach { background: %3; color: %4; border-color: %3; }"
        u"QPushButton:disabled, QPushButton#ArticleAttach:disabled { color: %5; background: %6; border-color: %6; }"_s
            .arg(t.text.name(), t.border.name(QColor::HexArgb), t.accent.name(), fixed::kOnColor.name(), t.faint.name(),
                 t.hover.name(QColor::HexArgb));
    const QString labels =
        u"QLabel { color: %1; } QLabel#ArticleHeading { color: %2; } QLabel#ArticleError { color: %3; }"_s.arg(
            t.dim.name(QColor::HexArgb), t.text.name(), QColor::fromRgba(article_tokens::kError).name());
    setStyleSheet(u"#ArticleComposer, #ArticleContent { background: %1; }"_s.arg(t.panelStrong.name()) + field +
                  buttons + labels);
    setFont(font);
    // Sizes are 17 for the heading, 12 for counters and 13 for the rest, times fontScale: at a
    // scale of 2 a counter gets 24. The error label is not in this list and keeps the dialog's
    // font.
    for (QLabel *label : std::as_const(_captions)) {
        const bool heading = label->objectName() == u"ArticleHeading"_s;
        const bool counter = label->objectName() == u"ArticleCounter"_s;
        label->setFont(ts(t.text, {.size = (heading   ? 17
                                            : counter ? 12
                                                      : 13) *
                                           t.fontScale,
                                   .weight = heading ? 600 : 400})
                           .font());
    }
    // Measured after setFont above, so the height limits follow the current scale. With a line
    // spacing of 20, ten lines would come to 20 * 10 + 16 = 216 pixels.
    const QFontMetricsF metrics(_body->font());
    const double lines = metrics.lineSpacing();
    _body->setMinimumHeight(int(lines * am::kBodyMinLines + 16));
    _body->setMaximumHeight(int(lines * am::kBodyMaxLines + 16));
    update();
}

// Call it after changing _html, _error or _busy; the widgets do not follow those fields by
// themselves. It leaves the typed text alone, so it can run on every keystroke.
void ArticleComposer::_refresh() {
    setWindowTitle(l10n::tr("Статья"));
    if (!_captions.isEmpty()) _captions.first()->setText(l10n::tr("Статья"));
    // Looks up the names given in _build and uses the result unchecked, so a rename has to be made
    // in both places.
    findChild<QLabel *>(u"ArticleTitleLabel"_s)->setText(l10n::tr("Заголовок"));
    findChild<QLabel *>(u"ArticleDescriptionLabel"_s)->setText(l10n::tr("Краткое описание"));
    _titleCount->setText(u"%1/%2"_s.arg(_title->text().size()).arg(am::kTitleLimit));
    _descriptionCount->setText(u"%1/%2"_s.arg(_description->text().size()).arg(am::kDescriptionLimit));
    _bodyLabel->setText(_html ? l10n::tr("Вставьте HTML") : l10n::tr("Текст статьи"));
    _body->setAccessibleName(_bodyLabel->text());
    _title->setAccessibleName(l10n::tr("Заголовок"));
    _description->setAccessibleName(l10n::tr("Краткое описание"));
    const auto &list = article_composer::tools();
    for (qsizetype i = 0; i < list.size() && i < _tools.size(); ++i) {
        _tools[i]->setToolTip(l10n::tr(list[i].tip));
        _tools[i]->setAccessibleName(l10n::tr(list[i].tip));
    }
    // An absent error hides the row, so resetting _error and refreshing is enough to clear the
    // message.
    _errorLabel->setText(_error.value_or(QString()));
    _errorLabel->setVisible(_error.has_value());
    _cancel->setText(l10n::tr("Отмена"));
    _attach->setText(l10n::tr("Прикрепить PDF"));
    _attach->setEnabled(!_busy);
}

void ArticleComposer::changeEvent(QEvent *event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) _refresh();
}

bool ArticleComposer::eventFilter(QObject *watched, QEvent *event) {
    // Set once and never cleared, so later inserts keep using the caret even when focus has moved
    // to a toolbar button. The event is passed on, not consumed.
    if (watched == _body && event->type() == QEvent::FocusIn) _bodyFocused = true;
    return QDialog::eventFilter(watched, event);
}

// Serves both the chooser's callback and direct callers; setSelected brings the chooser in line
// for the latter. Text already in the body is not converted: the flag affects later inserts and
// the render.
void ArticleComposer::setHtml(bool html) {
    _html = html;
    _formatChooser->setSelected(html ? 1 : 0);
    _refresh();
}

void ArticleComposer::setSerif(bool serif) {
    _serif = serif;
    _fontChooser->setSelected(serif ? 1 : 0);
    _refresh();
}

void ArticleComposer::insert(ArticleInsert kind) {
    QTextCursor cursor = _body->textCursor();
    // A body the user never went into has no caret of theirs: the insert goes at the end.
    if (!_bodyFocused) cursor.movePosition(QTextCursor::End);
    // selectedText() separates paragraphs with U+2029 instead of a newline, so a two-line
    // selection has to be converted before it goes into a template.
    QString selected = cursor.selectedText();
    selected.replace(QChar::ParagraphSeparator, u'\n');
    selected.replace(QChar::LineSeparator, u'\n');
    // These templates have no place for the selected text: insertText replaces the selection with
    // the template instead of wrapping it.
    const bool dropsSelection =
        kind == ArticleInsert::table || kind == ArticleInsert::formula || kind == ArticleInsert::photo;
    // For a photo the list size is its number, which holds because addPhoto appends the picture
    // first: the first one becomes `photo:1`.
    cursor.insertText(articleInsert(kind, _html, dropsSelection ? QString() : selected, int(_photos.size())));
    // textCursor() returned a copy, so the editor's own caret moves only with this call.
    _body->setTextCursor(cursor);
}

void ArticleComposer::_startPhoto() { addPhoto(); }

QCoro::Task<> ArticleComposer::addPhoto() {
    QPointer<ArticleComposer> self(this);
    try {
        const std::optional<QByteArray> bytes = co_await pickStillBytes(this);
        // `self` is tested first because the members are gone if the dialog was destroyed during
        // the pick. A pick that gives no bytes changes nothing.
        if (!self || self->_closed || !bytes) co_return;
        _photos.append(*bytes);
        insert(ArticleInsert::photo);
    } catch (const std::exception &e) {
        qCWarning(lcView) << "[ArticleComposer] photo pick failed:" << e.what();
    }
}

void ArticleComposer::_startFinish() { finish(); }

QCoro::Task<> ArticleComposer::finish() {
    // The disabled button does not cover direct calls, so a second call during a render is turned
    // away here.
    if (_busy) co_return;
    const QString title = _title->text().trimmed();
    const QString description = _description->text().trimmed();
    // Passed to the renderer untrimmed; the trimmed copy below serves just to reject a body of
    // blanks.
    const QString body = _body->toPlainText();
    if (title.isEmpty() || body.trimmed().isEmpty()) {
        _error = l10n::tr("Введите заголовок и текст статьи");
        _refresh();
        co_return;
    }
    // Set before the wait so that no second render can start. It is cleared on failure alone,
    // since success closes the dialog.
    _busy = true;
    _error.reset();
    _refresh();
    QPointer<ArticleComposer> self(this);
    try {
        // Body, description and title are all QString, so a swap of these arguments would still
        // compile. The photo list is taken by value, so a picture added during the render does not
        // join it.
        QByteArray pdf = co_await article_composer::g_renderer(_html, _photos, _serif, body, description, title);
        if (!self || self->_closed) co_return;
        MediaFile file;
        file.name = articleFileName(title);
        // Has to be read before the bytes are moved out of `pdf` below.
        file.size = pdf.size();
        file.isImage = false;
        file.mime = u"application/pdf"_s;
        file.bytes = std::move(pdf);
        file.kind = u"file"_s;
        // Must precede accept(), which emits finished and so lets composeArticle read the result.
        _result = ArticleResult{articleCaption(title, description), std::move(file)};
        accept();
    } catch (const std::exception &e) {
        // The failure can also arrive after the user has cancelled; there is then no dialog to
        // show it in.
        if (!self || self->_closed) co_return;
        qCWarning(lcView) << "[ArticleComposer] render failed:" << e.what();
        _busy = false;
        _error = l10n::tr("Не удалось создать PDF. Проверьте содержимое статьи.");
        _refresh();
    }
}

void ArticleComposer::done(int result) {
    // Accept and reject both end up here. The flag is set before the base call because that emits
    // finished, and it is needed beside the QPointer since a closed dialog lives on until it is
    // deleted.
    _closed = true;
    QDialog::done(result);
}

// ---- The entry ----------------------------------------------------------------------------

QCoro::Task<> composeArticle(AppState &state, QWidget *context) {
    QPointer<AppState> guard(&state);
    // Remembered before the dialog opens, because the active chat can change before the article is
    // done.
    const QString chatId = state.openChat.activeChatId;
    // Guarded because the parent window owns the dialog and can destroy it during the wait below.
    QPointer<ArticleComposer> dialog = new ArticleComposer(state, context ? context->window() : nullptr);
    try {
        // Returns at once, unlike exec(), so the coroutine does the waiting.
        dialog->open();
        co_await qCoro(dialog.data(), &QDialog::finished);
        if (!dialog) co_return;
        // A copy, since the dialog is about to go. This result() hides the integer one of QDialog
        // and is empty after a cancel.
        std::optional<ArticleResult> result = dialog->result();
        // Scheduled ahead of the checks so that every return below leaves no dialog behind.
        dialog->deleteLater();
        if (!result || !guard) co_return;
        // The article goes to the chat it was written for or nowhere; either way the user hears
        // why the work did not go out.
        const Chat chat = state.activeChat();
        // The id comparison comes first: `chat` is whichever chat is active now, so its
        // permissions count only if it is still the original one.
        if (state.openChat.activeChatId == chatId && state.canIPost(chat, true) &&
            state.canISendAttachments(chat, {result->file})) {
            // Nothing is sent here; the file opens in the preview, and the caption is set once
            // that is open.
            state.openMediaPreview({result->file}, true);
            state.setPreviewCaption(result->caption);
            co_return;
        }
        state.showToast(l10n::tr("Невозможно отправить сообщение"));
    } catch (const std::exception &e) {
        qCWarning(lcView) << "[ArticleComposer] failed:" << e.what();
        // Also reached if something fails after the earlier deleteLater(); a repeated call has no
        // further effect.
        if (dialog) dialog->deleteLater();
    }
}
