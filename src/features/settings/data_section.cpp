// The data section: the store's size, its chart by kind, cache clearing and the settings backup.

#include "features/settings/data_section.h"

#include "features/settings/settings_tokens.h"
#include "features/settings/storage_usage.h"
#include "l10n/l10n.h"
#include "services/clear_cache.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/kit_form.h"
#include "widgets/kit_rows.h"
#include "widgets/slice_builder.h"
#include "widgets/text_block.h"

#include <QPointer>
#include <QVBoxLayout>

namespace settings {

namespace {

constexpr auto kPieChart = "M12 3v9h9M12 3a9 9 0 1 0 9 9M15 2.5A9 9 0 0 1 21.5 9H15z";
constexpr auto kBroom = "M14 3l-4 8M6 11h8l2 10H4zM8 15v6M12 15v6";
constexpr auto kBackupUp = "M12 20V9M7 14l5-5 5 5M5 4h14";
constexpr auto kBackupDown = "M12 4v11M7 10l5 5 5-5M5 20h14";
constexpr double kNotePadX = 16;
constexpr double kNotePadY = 14;

// The soft foreground of secondary labels.
QColor softText(const ThemeTokens &t) { return t.isDark() ? settingsm::kSoftTextDark : t.dim; }

// A line of text in the expanded group: "Загрузка…" or "Кэш пуст".
QWidget *note(AppState &state, const QString &text) {
    // The colour is fixed when the note is made; a switch between light and dark reaches it only
    // because the section rebuilds all its rows.
    auto *block = new TextBlock;
    block->setObjectName(QStringLiteral("StorageNote"));
    block->setText(text);
    block->setStyle(ts(softText(*state.tokens()), {.size = 14}));
    return new KitFlushRow(QMarginsF(kNotePadX, kNotePadY, kNotePadX, kNotePadY), block);
}

}  // namespace

// The form is first built without a listing and shows the loading text; _load() then builds it
// again with the real size.
DataSection::DataSection(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _lines(new QVBoxLayout(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    _lines->setContentsMargins(0, 0, 0, 0);
    _lines->setSpacing(0);
    // Rebuilds for the language and the theme; the first call builds the form at once.
    QPointer<DataSection> self(this);
    // Both values are compared as one pair, so a change of either the language or the darkness
    // rebuilds the form.
    observeSlice(
        this, &state, [](const AppState &s) { return std::make_pair(s.language.localeVersion, s.tokens()->isDark()); },
        [self](const std::pair<qint64, bool> &) {
            if (self) self->_rebuild();
        });
    _load();
}

// The previous listing stays in place, and on screen, until the new one has arrived, so the
// loading text belongs to the first load only.
QCoro::Task<> DataSection::_load() {
    QPointer<DataSection> self(this);
    QList<CachedMediaFile> listing = co_await listCachedMedia();
    // The section may be destroyed while the store is being read. The guard lives in the
    // coroutine's own frame, so it can still be asked when `this` no longer can.
    if (!self) co_return;
    _listing = std::move(listing);
    _rebuild();
}

// The section and the state are guarded apart: if the page is closed during the clearing, the new
// listing is skipped but the toast still appears.
QCoro::Task<> DataSection::_clear() {
    QPointer<DataSection> self(this);
    QPointer<AppState> state(&_state);
    co_await clearCache();
    // Awaited, so the row already shows the new size when the toast comes. The section may vanish
    // during this wait as well, which is why only the local `state` is used after it.
    if (self) co_await _load();
    if (state && !state->disposed) state->showToast(l10n::tr("Кэш очищен"));
}

// Makes a fresh set of rows from _listing and _expanded on each call; changing either has no
// effect on screen until _rebuild() runs.
QList<QWidget *> DataSection::_rows() {
    QPointer<DataSection> self(this);
    const QString total = _listing ? formatStorageBytes(storageTotal(*_listing)) : l10n::tr("Загрузка…");
    QList<QWidget *> rows{new KitTitle(_state, l10n::tr("Данные и память")),
                          new KitValueRow(_state, {.title = l10n::tr("Занятое место"),
                                                   .value = total,
                                                   .onTap =
                                                       [self] {
                                                           // The first tap sets _expanded to true and the
                                                           // rebuild adds the note or the chart; the second
                                                           // sets it back and the rebuild leaves them out.
                                                           if (!self) return;
                                                           self->_expanded = !self->_expanded;
                                                           self->_rebuild();
                                                       },
                                                   .icon = QString::fromLatin1(kPieChart),
                                                   .iconColor = settingsm::kPlateBlue})};
    if (_expanded) {
        // No listing and an empty listing are different cases: the first means still loading, the
        // second that the store was read and holds nothing.
        if (!_listing) {
            rows << note(_state, l10n::tr("Загрузка…"));
        } else if (_listing->isEmpty()) {
            rows << note(_state, l10n::tr("Кэш пуст"));
        } else {
            // The chart gets its total from the same listing as the row above, so the two agree.
            rows << new KitFlushRow(QMarginsF(), new StorageUsageChart(_state.tokens(), storageBuckets(*_listing),
                                                                       storageTotal(*_listing)));
        }
    }
    QPointer<AppState> state(&_state);
    // Clearing goes through the section, which has to list the store again; the two backup rows
    // are bound to AppState's methods and leave the listing alone.
    rows << new KitLinkRow(
                _state, l10n::tr("Очистить кэш"),
                [self] {
                    if (self) self->_clear();
                },
                QString::fromLatin1(kBroom), settingsm::kPlateRed)
         << new KitCaption(_state, l10n::tr("Резервная копия"))
         << new KitLinkRow(_state, l10n::tr("Экспорт настроек"), _state.boundTask(&AppState::exportSettingsBackup),
                           QString::fromLatin1(kBackupUp), settingsm::kPlateGreen)
         << new KitLinkRow(_state, l10n::tr("Импорт настроек"), _state.boundTask(&AppState::importSettingsBackup),
                           QString::fromLatin1(kBackupDown), settingsm::kPlatePurple);
    return rows;
}

void DataSection::_rebuild() {
    // The tap that asked for this runs inside a row of the old form: delete it later.
    while (QLayoutItem *item = _lines->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // Until the event loop deletes it, the old form would otherwise show together with the
            // new one.
            old->hide();
            old->deleteLater();
        }
        // The item is the caller's after takeAt(), and its widget is not deleted with it.
        delete item;
    }
    _lines->addWidget(new KitForm(_state, _rows()));
    // Keeps the form at the top. It is a layout item too, so the loop above removes it on the next
    // rebuild and stretches do not pile up.
    _lines->addStretch(1);
}

}  // namespace settings
