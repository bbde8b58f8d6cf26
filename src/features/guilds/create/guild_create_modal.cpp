/*
 * Lets the user create a guild from a template, or look up an invite and then join its guild.
 * Page, template, preview, invalid mark and busy flag form the state: presses and finished
 * requests change it, then _apply() pushes it into the widgets and ends by sizing the panel. The
 * look-up, join and create coroutines share the busy flag, so one request runs at a time. After
 * their wait they check that the modal still exists and is still open before touching it. Closing
 * goes through GuildState, not through the widget itself.
 */
#include "features/guilds/create/guild_create_modal.h"

#include "app/window_media.h"
#include "features/guilds/create/guild_create_metrics.h"
#include "features/guilds/dialogs/guild_dialog_parts.h"
#include "features/guilds/dialogs/guild_dialogs_metrics.h"
#include "features/guilds/guild_kit.h"
#include "features/guilds/guilds.h"
#include "features/guilds/guilds_tokens.h"
#include "features/modals/chat_admin/mod_kit.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "theme/watch_tokens.h"
#include "util/colour.h"
#include "util/identity.h"
#include "util/log.h"
#include "util/text_style.h"
#include "util/tolvar_links.h"
#include "widgets/glass_surface.h"
#include "widgets/grad_avatar.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_rows.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace guildcreate {

namespace m = guild_create_metrics;

// Built on the first call and kept for the life of the program, so callers may hold the reference.
// The titles stay untranslated here; the card runs them through tr itself.
const QList<Template> &templates() {
    static const QList<Template> list = {
        {"scratch", "С нуля", "#общий + голосовой"},
        {"friends", "Друзья", "чат, мемы, киновечер"},
        {"gaming", "Игровое", "лобби, катки, клипы"},
        {"community", "Сообщество", "правила, анонсы, флудилка"},
    };
    return list;
}

// The clamp matters at the narrow end: a 400 wide window gives 372, a 300 wide one would give 272
// and gets 280 instead, and a 1000 wide one gives 440.
double panelWidth(double windowWidth) {
    const double w = windowWidth >= m::kFullWidthFrom ? m::kPanelMax : windowWidth - m::kWindowMargin;
    return std::clamp(w, m::kPanelMin, m::kPanelMax);
}

/// A template's card: title over one elided line of subtitle; the chosen one on the accent.
class TemplateCard : public QWidget {
public:
    TemplateCard(AppState &state, Template t, std::function<void()> onTap)
        : _state(state),
          _template(t),
          _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("GuildTemplateCard"));
        // The title is painted by hand and no child label carries it, so assistive tools need it
        // as the accessible name.
        setAccessibleName(l10n::tr(t.title));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(m::kCardHeight);
        watchTokens(this, state);
    }
    QString id() const { return QString::fromLatin1(_template.id); }
    bool chosen() const { return _chosen; }
    void setChosen(bool chosen) {
        // _apply() calls this on the whole set of cards at every state change; the early return
        // limits repaints to the cards that really changed.
        if (_chosen == chosen) return;
        _chosen = chosen;
        update();
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        // Accepted whatever the button, so the press stops at the card; a left press alone chooses
        // it.
        event->accept();
        if (event->button() == Qt::LeftButton && _onTap) _onTap();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeTokens &t = *_state.tokens();
        // A pen is drawn half on each side of its path, so the box shrinks by 0.75 to keep the 1.5
        // outline inside the widget. The unchosen card uses the same box and so keeps the same
        // size.
        const QRectF box =
            QRectF(rect()).adjusted(m::kCardBorder / 2, m::kCardBorder / 2, -m::kCardBorder / 2, -m::kCardBorder / 2);
        if (_chosen) {
            p.setBrush(withAlpha(t.accent, m::kCardFill));
            p.setPen(QPen(withAlpha(t.accent, m::kCardBorderAlpha), m::kCardBorder));
        } else {
            p.setBrush(t.kitSurface);
            p.setPen(Qt::NoPen);
        }
        p.drawRoundedRect(box, m::kCardRadius, m::kCardRadius);
        const QRect inner = rect().adjusted(12, 9, -12, -9);
        // The colour is left empty because just the font is taken from the style; the painter's
        // pen sets the colour below.
        const QFont titleFont = ts(QColor(), {.size = m::kCardTitle, .weight = 600}).font();
        const QFont subFont = ts(QColor(), {.size = m::kCardSubtitle}).font();
        const QFontMetrics tm(titleFont), sm(subFont);
        p.setFont(titleFont);
        p.setPen(_chosen ? t.accentText : t.text);
        p.drawText(QRect(inner.left(), inner.top(), inner.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   tm.elidedText(l10n::tr(_template.title), Qt::ElideRight, inner.width()));
        p.setFont(subFont);
        p.setPen(guilds_colours::soft(t));
        // Placed up from the bottom edge while the title hangs from the top, so a change in font
        // height is taken from the gap between the two lines.
        p.drawText(QRect(inner.left(), inner.bottom() - sm.height(), inner.width(), sm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(l10n::tr(_template.subtitle), Qt::ElideRight, inner.width()));
    }

private:
    AppState &_state;
    Template _template;
    std::function<void()> _onTap;
    bool _chosen = false;
};

/// An upper-case field label in the soft text colour.
QLabel *fieldLabel(AppState &state, const QString &text) {
    // text() supplies the soft colour and follows the theme; the font it sets is then replaced to
    // add weight and letter spacing.
    QLabel *label =
        guild_dialog_parts::text(state, text.toUpper(), m::kLabel, guild_dialog_parts::Tone::soft, Qt::AlignLeft);
    label->setFont(ts(QColor(), {.size = m::kLabel, .weight = 600, .letterSpacing = m::kLabelSpacing}).font());
    return label;
}

}  // namespace guildcreate

// Both pages are built here and later just shown or hidden, so text typed on one survives a switch
// to the other. The controllers are made in the initialiser list, before the fields that keep
// referring to them.
GuildCreateModal::GuildCreateModal(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _nameField(std::make_unique<KitTextController>()),
      _inviteField(std::make_unique<KitTextController>()),
      _joinPage(state.guilds().createJoin) {
    namespace m = guild_create_metrics;
    namespace parts = guild_dialog_parts;
    setObjectName(QStringLiteral("GuildCreateModal"));
    auto *content = new GuildDialogColumn(14);
    _content = content;
    auto *head = new GuildDialogColumn(4);
    QLabel *title = parts::title(state, l10n::tr("Создать сервер"), m::kTitle);
    // title() centres its label by default; this modal's header is left-aligned.
    title->setAlignment(Qt::AlignLeft);
    head->add(title);
    head->add(parts::text(state, l10n::tr("Сервер — это дом для вас и ваших друзей"), m::kSubtitle, parts::Tone::dim,
                          Qt::AlignLeft));
    content->add(head);
    _pages = new KitSegmented<bool>(state, {{false, l10n::tr("Создать")}, {true, l10n::tr("Войти по приглашению")}},
                                    _joinPage, [this](const bool &join) { setJoinPage(join); });
    _pages->setObjectName(QStringLiteral("GuildCreatePages"));
    content->add(_pages);

    // Create page.
    auto *create = new GuildDialogColumn(8);
    _createPage = create;
    create->add(guildcreate::fieldLabel(state, l10n::tr("Название")));
    _nameView = new ModTextField(state, *_nameField, l10n::tr("Название сервера"));
    _nameView->setObjectName(QStringLiteral("GuildCreateName"));
    create->add(_nameView);
    create->addSpacing(4);
    create->add(guildcreate::fieldLabel(state, l10n::tr("Шаблон")));
    auto *grid = new QWidget;
    auto *cards = new QGridLayout(grid);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(m::kCardGap);
    const QList<guildcreate::Template> &list = guildcreate::templates();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Copied into the lambda by value, since the card calls it long after this loop has ended.
        const QString id = QString::fromLatin1(list.at(i).id);
        auto *card = new guildcreate::TemplateCard(state, list.at(i), [this, id] { setTemplate(id); });
        _cards.append(card);
        // Fills two columns row by row: index 1 goes to row 0, column 1, and index 2 to row 1,
        // column 0.
        cards->addWidget(card, int(i / 2), int(i % 2));
    }
    create->add(grid);
    content->add(create);

    // Join page.
    auto *join = new GuildDialogColumn(8);
    _joinPageView = join;
    join->add(guildcreate::fieldLabel(state, l10n::tr("Ссылка-приглашение")));
    _inviteView = new ModTextField(state, *_inviteField, l10n::tr("ссылка или код"));
    _inviteView->setObjectName(QStringLiteral("GuildCreateInvite"));
    join->add(_inviteView);
    _invalidLine = parts::text(state, l10n::tr("Ссылка недействительна"), m::kInvalid, parts::Tone::red, Qt::AlignLeft);
    _invalidLine->setObjectName(QStringLiteral("GuildCreateInvalid"));
    join->add(_invalidLine);
    _previewCard = new QWidget;
    _previewCard->setObjectName(QStringLiteral("GuildCreatePreview"));
    auto *previewRow = new QHBoxLayout(_previewCard);
    previewRow->setContentsMargins(12, 10, 12, 10);
    previewRow->setSpacing(12);
    _previewAvatar = new GradAvatar(GradAvatarArgs{.size = m::kPreviewAvatar}, _previewCard);
    _previewAvatar->setFixedSize(int(m::kPreviewAvatar), int(m::kPreviewAvatar));
    previewRow->addWidget(_previewAvatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The name and the member line start empty; _apply() fills them once a preview is held, and
    // the card stays hidden until then.
    _previewName = parts::text(state, QString(), m::kPreviewName, parts::Tone::text, Qt::AlignLeft);
    // text() turns wrapping on; a guild name stays on one line here.
    _previewName->setWordWrap(false);
    _previewName->setFont(ts(QColor(), {.size = m::kPreviewName, .weight = 600}).font());
    _previewMeta = parts::text(state, QString(), m::kPreviewMeta, parts::Tone::dim, Qt::AlignLeft);
    texts->addWidget(_previewName);
    texts->addWidget(_previewMeta);
    previewRow->addLayout(texts, 1);
    _previewCard->setAutoFillBackground(false);
    // A plain QWidget has no fill of its own to draw, so the surface colour goes into its palette
    // and the automatic background paints it. The callback sets it again when the theme changes.
    watchTokens(_previewCard, state, [card = _previewCard](const ThemeTokens &t) {
        QPalette palette = card->palette();
        palette.setColor(QPalette::Window, t.kitSurface);
        card->setPalette(palette);
        card->setAutoFillBackground(true);
    });
    join->add(_previewCard);
    content->add(join);

    content->addSpacing(4);
    // The label is empty because _apply() chooses it from the state before the constructor ends;
    // std::nullopt keeps the accent fill.
    _button = new parts::ActionButton(
        state, QString(), [this] { pressAction(); }, std::nullopt, m::kButtonHeight, m::kButtonText);
    _button->setObjectName(QStringLiteral("GuildCreateAction"));
    content->add(_button);

    _panel = new GlassPanel(GlassPanelArgs{}, content, this);
    watchTokens(this, state, [this](const ThemeTokens &t) {
        // The same padding is part of the chrome that _layoutPanel() subtracts, so the two must
        // agree or the content would be measured at the wrong width.
        const double pad = guild_create_metrics::kPadding;
        _panel->setArgs(GlassPanelArgs{.color = t.panelStrong,
                                       .radius = guild_create_metrics::kRadius,
                                       .borderColor = t.kitHairline,
                                       .shadows = t.bigShadow,
                                       .padding = QMarginsF(pad, pad, pad, pad)});
        update();
    });
    // A page shown, a preview filled in or a field grown asks its layout again: the panel
    // follows.
    for (QWidget *w : {_content, _createPage, _joinPageView, _previewCard, _nameView, _inviteView})
        w->installEventFilter(this);
    // Puts the starting state into the widgets. Without it both pages, the invalid line and the
    // empty preview would show together and the button would have no label.
    _apply();
}

// C++ destroys the members after this body but before the QWidget base deletes its children. Left
// to the base, the panel and its fields would outlive the controllers they refer to.
GuildCreateModal::~GuildCreateModal() {
    // The fields refer to the controllers: they go first.
    delete _panel;
}

// Leaves the preview and the invalid mark alone, so coming back to the join page shows the last
// result again.
void GuildCreateModal::setJoinPage(bool join) {
    if (_joinPage == join) return;
    _joinPage = join;
    _apply();
}

// Expects an id from templates(): _apply() marks the card whose id matches, and _create() sends
// the id on unchanged.
void GuildCreateModal::setTemplate(const QString &id) {
    _template = id;
    _apply();
}

// On the join page the first press looks the invite up and, once a preview is held, the next one
// joins. The returned tasks are dropped here: a QCoro coroutine starts at once and runs on without
// its Task, so each has to guard itself against the modal being deleted.
void GuildCreateModal::pressAction() {
    if (_busy) return;
    if (!_joinPage) _create();
    else if (!_preview) _lookup();
    else _join();
}

// Examples for text in which tolvarSlugIn finds no slug: " @club " gives "club", "@@club" gives
// "@club", and blank text gives an empty string, which _lookup() ignores.
QString GuildCreateModal::_slugText() const {
    const QString text = _inviteField->value().text.trimmed();
    if (const std::optional<QString> slug = tolvarSlugIn(text)) return *slug;
    return text.startsWith(QLatin1Char('@')) ? text.mid(1) : text;
}

// Reads a member, so it needs a live object: callers test their QPointer first, and the
// short-circuit of || keeps that order.
bool GuildCreateModal::_stillShown() const { return _state.guilds().createOpen; }

QCoro::Task<> GuildCreateModal::_lookup() {
    // Read before the wait, so typing while the request runs does not change what is looked up.
    const QString slug = _slugText();
    if (slug.isEmpty() || _busy) co_return;
    QPointer<GuildCreateModal> self(this);
    _busy = true;
    _invalid = false;
    // Drops the former result first, so an old preview is not on show, nor joinable, while the new
    // request runs.
    _preview.reset();
    _apply();
    std::optional<GuildInvitePreview> found;
    try {
        found = co_await _state.guilds().previewSlug(slug);
    } catch (const std::exception &e) {
        // The error goes to the log and found stays empty, so a failed request ends in the same
        // invalid line as a slug that gives no guild.
        qCWarning(lcView) << "guild invite look-up failed" << e.what();
    }
    // The coroutine can outlive the modal, so members are touched after this check and not before
    // it. The busy flag may stay set on a closed modal, as the next opening starts with a fresh
    // one.
    if (!self || !_stillShown()) co_return;
    _busy = false;
    _preview = found;
    // After a finished look-up exactly one of the two holds: a preview or the invalid mark.
    _invalid = !found;
    _apply();
}

// Also runs for someone who is already a member; the button then reads "Открыть", but the request
// is the same.
QCoro::Task<> GuildCreateModal::_join() {
    if (_busy) co_return;
    QPointer<GuildCreateModal> self(this);
    _busy = true;
    _apply();
    bool ok = false;
    try {
        ok = co_await _state.guilds().joinBySlug(_slugText());
    } catch (const std::exception &e) {
        qCWarning(lcView) << "guild join failed" << e.what();
    }
    if (!self || !_stillShown()) co_return;
    if (ok) {
        // Nothing of the modal is used after this call, since closing may lead to its deletion.
        // The busy flag stays set, so the button takes no further press meanwhile.
        _state.guilds().closeCreate();
        co_return;
    }
    _busy = false;
    // The preview is kept, so the line appears together with the card and the next press tries the
    // join again.
    _invalid = true;
    _apply();
}

QCoro::Task<> GuildCreateModal::_create() {
    const QString name = _nameField->value().text.trimmed();
    // A name of nothing but spaces counts as empty and sends no request.
    if (name.isEmpty() || _busy) co_return;
    QPointer<GuildCreateModal> self(this);
    _busy = true;
    _apply();
    bool ok = false;
    try {
        ok = co_await _state.guilds().createGuild(name, _template);
    } catch (const std::exception &e) {
        qCWarning(lcView) << "guild creation failed" << e.what();
    }
    // On success it returns with the button still inert and closes nothing itself, unlike _join().
    // A failure or an exception goes on to clear the busy flag, with the name and template kept
    // for another try.
    if (!self || !_stillShown() || ok) co_return;
    _busy = false;
    _apply();
}

// Rebuilds what the widgets show from the whole state, so it can be repeated freely and belongs
// after each change of it. The order counts: visibility and texts first, then dropping the cached
// layout sizes, then measuring the panel.
void GuildCreateModal::_apply() {
    // Index 0 is the create page and 1 the join page, the order in which the constructor lists
    // them.
    _pages->setSelected(_joinPage ? 1 : 0);
    _createPage->setVisible(!_joinPage);
    _joinPageView->setVisible(_joinPage);
    for (guildcreate::TemplateCard *card : _cards) card->setChosen(card->id() == _template);
    _invalidLine->setVisible(_invalid);
    _previewCard->setVisible(_preview.has_value());
    if (_preview) {
        const Guild &g = _preview->guild;
        const Identity identity = displayFor(g.name);
        // An empty icon address becomes no address at all, leaving the avatar the gradient and
        // initials derived from the guild's name.
        _previewAvatar->setArgs(
            GradAvatarArgs{.av = identity.gradient,
                           .txt = identity.initials,
                           .size = guild_create_metrics::kPreviewAvatar,
                           .avatarUrl = g.iconUrl.isEmpty() ? std::nullopt : std::optional<QString>(g.iconUrl),
                           .photos = avatarPhotosFor(this)});
        _previewName->setText(g.name);
        // With 12 members the line reads "Сервер · 12 участн.".
        _previewMeta->setText(l10n::tr("Сервер") + QStringLiteral(" · ") + QString::number(g.memberCount) +
                              QLatin1Char(' ') + l10n::tr("участн."));
    }
    for (QWidget *w : {_createPage, _joinPageView, _previewCard, _content})
        if (w->layout()) w->layout()->invalidate();
    QString label;
    // The busy flag changes the wording on the create page alone; a look-up or join keeps its
    // label and just turns the button inert.
    if (!_joinPage) label = _busy ? l10n::tr("Создание…") : l10n::tr("Создать сервер");
    else if (!_preview) label = l10n::tr("Продолжить");
    else label = _preview->alreadyMember ? l10n::tr("Открыть") : l10n::tr("Войти");
    _button->setLabel(label);
    _button->setInert(_busy);
    // Comes last because the panel's height depends on what is now visible and on the new texts.
    _layoutPanel();
}

// Centres the panel and gives it the height its content needs. In a 400 wide window the panel is
// 372 wide, and the content gets 372 less 44 of padding and less both borders. Wrapped text makes
// the height depend on that inner width, so the width is settled first.
void GuildCreateModal::_layoutPanel() {
    if (!_panel) return;
    const double w = guildcreate::panelWidth(width());
    const double chrome = 2 * guild_create_metrics::kPadding + 2 * GlassPanel::kBorderWidth;
    const int inner = int(std::max(0.0, w - chrome));
    // Content taller than the window is held to the window's height, so the panel does not run
    // past the top and bottom edges.
    const double h = std::min(double(_content->heightForWidth(inner)) + chrome, double(height()));
    _panel->setGeometry(int((width() - w) / 2), int((height() - h) / 2), int(w), int(h));
}

void GuildCreateModal::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), _state.tokens()->scrim);
}

// Accepting the press keeps it from the widgets behind the layer. A press outside the panel closes
// the modal even during a request, whose coroutine then meets the _stillShown() check.
void GuildCreateModal::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (!_panel->geometry().contains(event->position().toPoint())) _state.guilds().closeCreate();
}

void GuildCreateModal::resizeEvent(QResizeEvent *) { _layoutPanel(); }

bool GuildCreateModal::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
        // Layouts cache their size hints, so the inner ones are invalidated before the content
        // column that adds them up; otherwise the panel could be sized from old heights.
        for (QWidget *w : {_createPage, _joinPageView, _previewCard, _content})
            if (w->layout()) w->layout()->invalidate();
        _layoutPanel();
    }
    // The event is just observed here; the watched widget still handles it as usual.
    return QWidget::eventFilter(watched, event);
}

QWidget *makeGuildCreateModal(AppState &state, QWidget *parent) { return new GuildCreateModal(state, parent); }
