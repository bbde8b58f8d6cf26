// The sticker collection of a window: restore at start-up, the pack and sticker operations,
// the import of sticker files and the copy of a received sticker with its pack.
//
// The main window and every chat window keep their own AppState over the one preferences store,
// and each save writes whole lists. So a change never writes the window's own copy back blindly:
// it reads the stored lists, applies itself to them by id, writes them and adopts what it wrote.

#include "state/app_state.h"

#include "data/default_stickers.h"
#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "state/completion.h"
#include "state/sticker_store.h"
#include "util/log.h"
#include "util/looks_like_image.h"
#include "util/sticker_raster.h"
#include "util/sticker_text.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// Keeps a window's stickers and packs in step with the shared store. Built-in stickers come from
// the catalogue at restore, stand in front of the own ones and are filtered out of each write.
// Edits of own stickers and packs go through `_changeStickers`, which runs them on freshly read
// lists, so an edit must find its entries by id and not by a position or iterator from before.
// Until `_restoreStickers` sets `stickersReady`, edits work on the window's copy. Imported files
// and received stickers end in the same path, which also starts the cloud sync.
const QString kBuiltInStickerPack = QString::fromLatin1(DefaultStickers::kPackId);

// Inline texts a sticker renderer would refuse to parse are refused on import as well.
constexpr qsizetype kMaxImportLottieBytes = sticker_text::kMaxLottieBytes;
constexpr qsizetype kMaxImportSvgBytes = sticker_text::kMaxSvgBytes;

// The id prefix alone decides. A sticker from elsewhere with such an id is treated as built in too
// and is therefore not stored.
bool isBuiltInSticker(const CustomSticker &s) { return s.id.startsWith("tlv_"_L1); }

// Wall-clock time used to build ids. Two calls can give the same value, so sticker ids also carry
// a sequence number.
qint64 stickerNowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

CustomSticker stickerOfBuiltin(const BuiltinSticker &b) {
    return CustomSticker{.id = b.id, .format = b.format, .data = b.data, .pack = b.pack, .emoji = b.emoji};
}

enum class StickerFileKind { none, raster, svg, lottie };

// The name is tried first, then the content, so a picture without an extension is still found. The
// kind is only a first sorting: converting the file can still refuse it.
StickerFileKind stickerFileKindOf(const MediaFile &file) {
    const QString name = file.name.toLower();
    for (const char *ext : {".png", ".jpg", ".jpeg", ".gif", ".webp", ".heic", ".heif", ".bmp"})
        if (name.endsWith(QLatin1String(ext))) return StickerFileKind::raster;
    if (looksLikeHeic(file.bytes, file.name) || looksLikeImage(file.bytes, file.mime, file.name))
        return StickerFileKind::raster;
    if (name.endsWith(".svg"_L1) || file.mime.value_or(QString()).contains("svg"_L1)) return StickerFileKind::svg;
    if (name.endsWith(".json"_L1) || name.endsWith(".tgs"_L1)) return StickerFileKind::lottie;
    return StickerFileKind::none;
}

// The text of an SVG or Lottie file, or nothing when it cannot be a sticker.
std::optional<QString> stickerFileText(StickerFileKind kind, QByteArray bytes) {
    if (kind == StickerFileKind::lottie) {
        auto plain = sticker_text::lottieBytes(bytes);
        if (!plain) return std::nullopt;
        bytes = std::move(*plain);
    }
    // Measured after `lottieBytes`, so the limit applies to the plain text that would be stored
    // and not to the file as picked.
    if (bytes.size() > (kind == StickerFileKind::svg ? kMaxImportSvgBytes : kMaxImportLottieBytes)) return std::nullopt;
    const QString text = QString::fromUtf8(bytes).trimmed();  // malformed sequences replaced
    if (text.isEmpty()) return std::nullopt;
    // The tag may stand anywhere and in any case, since an XML declaration or a comment can
    // precede it.
    if (kind == StickerFileKind::svg && !text.toLower().contains("<svg"_L1)) return std::nullopt;
    return text;
}

}  // namespace

// ---- Restore and save ---------------------------------------------------------------------------

QCoro::Task<> AppState::_restoreStickers() {
    QPointer<AppState> self(this);
    try {
        // When a gate is set, nothing is read from the store before it completes.
        if (_env.stickerRestoreGate) co_await Completion::wait(_env.stickerRestoreGate);
        if (!self) co_return;
        auto &st = stickerState;
        // A missing or empty stored list leaves what the window already holds.
        if (auto stored = StickerStore::loadStickers(_prefs()); stored && !stored->isEmpty()) {
            QList<CustomSticker> own;
            for (CustomSticker &sticker : *stored)
                if (!isBuiltInSticker(sticker)) own.append(std::move(sticker));
            st.customStickers = std::move(own);
        }
        if (auto packs = StickerStore::loadPacks(_prefs()); packs && !packs->isEmpty()) st.stickerPacks = *packs;
        const QList<BuiltinSticker> builtins = co_await DefaultStickers::ensureLoaded();
        if (!self) co_return;
        // Collected after the wait, because the collection may have changed while the catalogue
        // loaded; a built-in sticker already present is not added twice.
        QSet<QString> held;
        for (const CustomSticker &sticker : st.customStickers) held.insert(sticker.id);
        QList<CustomSticker> front;
        for (const BuiltinSticker &b : builtins)
            if (!held.contains(b.id)) front.append(stickerOfBuiltin(b));
        st.customStickers = front + st.customStickers;
        const bool hasBuiltIn = std::any_of(st.stickerPacks.begin(), st.stickerPacks.end(),
                                            [](const StickerPack &p) { return p.id == kBuiltInStickerPack; });
        // A stored list that already holds the built-in pack keeps its position and name;
        // otherwise the pack goes first.
        if (!hasBuiltIn)
            st.stickerPacks.prepend(
                StickerPack{.id = kBuiltInStickerPack, .name = QString::fromUtf8(DefaultStickers::kPackName)});
    } catch (const std::exception &e) {
        qCWarning(lcState).noquote() << "[AppState] stickers not restored:" << e.what();
    }
    if (!self) co_return;
    // Also reached after a failed restore, so that whoever waits for `_stickersLoadedDone` is not
    // left hanging. The flag is set before anything is released, because `_syncStickersToCloud`
    // returns at once without it.
    settings.stickersReady = true;
    _stickersLoadedDone->complete();
    if (settings._settingsUploadPending) {
        // Cleared before the save so that the pending request is served once.
        settings._settingsUploadPending = false;
        _saveSettingsPrefs();
    }
    notify();
}

void AppState::_saveStickers() {
    QList<CustomSticker> own;
    for (const CustomSticker &sticker : stickerState.customStickers)
        if (!isBuiltInSticker(sticker)) own.append(sticker);
    StickerStore::saveStickers(_prefs(), own);
    StickerStore::savePacks(_prefs(), stickerState.stickerPacks);
    // Started without waiting: the lists are already stored locally, and the sync writes them
    // again once inline data has been replaced by addresses.
    _syncStickersToCloud();
}

// Runs `change` on the own stickers and packs, then adopts and writes the result. If the window
// holds [tlv_a, st_1] and another window has stored [st_1, st_2], appending st_3 gives [tlv_a,
// st_1, st_2, st_3]. Built-in stickers are not passed to `change`, so callers that must touch them
// do it themselves. Callers also do their own `notify`.
void AppState::_changeStickers(const std::function<void(QList<CustomSticker> &, QList<StickerPack> &)> &change,
                               bool saveStickers) {
    auto &st = stickerState;
    QList<CustomSticker> builtins;
    QList<CustomSticker> own;
    for (const CustomSticker &sticker : st.customStickers) (isBuiltInSticker(sticker) ? builtins : own).append(sticker);
    QList<StickerPack> packs = st.stickerPacks;
    // Before the restore has finished the stored lists are not this window's yet.
    if (settings.stickersReady) {
        if (auto stored = StickerStore::loadStickers(_prefs())) {
            // A stored list that is empty still replaces the window's own stickers, so that a
            // removal made in another window is not undone here.
            own.clear();
            for (CustomSticker &sticker : *stored)
                if (!isBuiltInSticker(sticker)) own.append(std::move(sticker));
        }
        if (auto stored = StickerStore::loadPacks(_prefs())) packs = *stored;
    }
    // During this call `stickerState` still holds the lists from before; only the two arguments
    // are fresh.
    change(own, packs);
    st.customStickers = builtins + own;
    st.stickerPacks = packs;
    if (saveStickers) {
        _saveStickers();
    } else {
        // No stickers are written and no sync starts here. `_hostPendingStickers` depends on that:
        // it runs inside the sync, which saves the stickers itself afterwards.
        StickerStore::savePacks(_prefs(), st.stickerPacks);
    }
}

// ---- Lookups ------------------------------------------------------------------------------------

std::optional<StickerPack> AppState::packById(const QString &id) const {
    for (const StickerPack &pack : stickerState.stickerPacks)
        if (pack.id == id) return pack;
    return std::nullopt;
}

// Returns copies in collection order, so a caller may change the collection or wait while it goes
// through them.
QList<CustomSticker> AppState::stickersInPack(const QString &packId) const {
    QList<CustomSticker> out;
    for (const CustomSticker &sticker : stickerState.customStickers)
        if (sticker.pack == packId) out.append(sticker);
    return out;
}

// Finds the stickers whose pack is empty or not among this window's packs, which a listing by pack
// would not show.
QList<CustomSticker> AppState::orphanStickers() const {
    QSet<QString> ids;
    for (const StickerPack &pack : stickerState.stickerPacks) ids.insert(pack.id);
    QList<CustomSticker> out;
    for (const CustomSticker &sticker : stickerState.customStickers)
        if (!ids.contains(sticker.pack)) out.append(sticker);
    return out;
}

std::optional<CustomSticker> AppState::packCover(const StickerPack &pack) const {
    // The cover is searched in the whole collection, so it still holds after its sticker moved to
    // another pack. If that sticker is gone, the first one in the pack stands in, and an empty
    // pack has no cover.
    if (pack.coverStickerId)
        for (const CustomSticker &sticker : stickerState.customStickers)
            if (sticker.id == *pack.coverStickerId) return sticker;
    for (const CustomSticker &sticker : stickerState.customStickers)
        if (sticker.pack == pack.id) return sticker;
    return std::nullopt;
}

bool AppState::hasOwnPacks() const {
    return std::any_of(stickerState.stickerPacks.begin(), stickerState.stickerPacks.end(),
                       [](const StickerPack &p) { return p.id != kBuiltInStickerPack; });
}

// Looks at the window's own copy, built-in stickers included, and not at the store.
bool AppState::ownsSticker(const QString &stickerId) const {
    return std::any_of(stickerState.customStickers.begin(), stickerState.customStickers.end(),
                       [&](const CustomSticker &s) { return s.id == stickerId; });
}

// ---- Changes ------------------------------------------------------------------------------------

StickerPack AppState::createStickerPack(const QString &name) {
    const QString trimmed = name.trimmed();
    StickerPack pack{.id = "pack_"_L1 + QString::number(stickerNowMicros()),
                     .name = trimmed.isEmpty() ? u"Новый набор"_s : trimmed};
    _changeStickers([&](QList<CustomSticker> &, QList<StickerPack> &packs) { packs.append(pack); });
    stickerState.activePackId = pack.id;
    notify();
    return pack;
}

QCoro::Task<std::optional<StickerPack>> AppState::createPackWithStickers(QString name, QList<MediaFile> files) {
    QPointer<AppState> self(this);
    // The pack has to exist first because the stickers are stored with its id. It becomes the
    // active pack at once and is deleted again if no file could be used.
    StickerPack pack = createStickerPack(name);
    const int added = co_await addStickersFromFiles(std::move(files), pack.id);
    if (!self) co_return std::nullopt;
    // Asked again after the wait: the new stickers may have been removed or moved before this
    // point, and `first()` needs a list that is not empty.
    const QList<CustomSticker> inPack = stickersInPack(pack.id);
    if (added == 0 || inPack.isEmpty()) {
        deleteStickerPack(pack.id);
        co_return std::nullopt;
    }
    const QString cover = inPack.first().id;
    _changeStickers([&](QList<CustomSticker> &, QList<StickerPack> &packs) {
        for (StickerPack &p : packs)
            if (p.id == pack.id) p.coverStickerId = cover;
    });
    // The change above only reached the lists; the copy that is returned needs the cover as well.
    pack.coverStickerId = cover;
    notify();
    co_return pack;
}

// Converts the files one after another and appends the results in a single change, so the lists
// are written once for the whole batch. Returns the number added, or 0 if the window went away
// during a conversion.
QCoro::Task<int> AppState::addStickersFromFiles(QList<MediaFile> files, QString packId) {
    QPointer<AppState> self(this);
    QList<CustomSticker> made;
    bool rejected = false;
    for (const MediaFile &file : files) {
        const StickerFileKind kind = stickerFileKindOf(file);
        if (kind == StickerFileKind::none || !file.bytes || file.bytes->isEmpty()) {
            rejected = true;
            continue;
        }
        CustomSticker sticker;
        if (kind == StickerFileKind::raster) {
            const std::optional<StickerRaster> raster = co_await normalizeStickerRaster(*file.bytes);
            if (!self) co_return 0;
            if (!raster) {
                rejected = true;
                continue;
            }
            sticker.format = u"image"_s;
            // Stored as bare base64 without a data URL header, a form `_hostStickerData` accepts.
            sticker.data = QString::fromLatin1(raster->bytes.toBase64());
        } else {
            const std::optional<QString> text = stickerFileText(kind, *file.bytes);
            if (!text) {
                rejected = true;
                continue;
            }
            sticker.format = kind == StickerFileKind::svg ? u"svg"_s : u"lottie"_s;
            sticker.data = *text;
        }
        // The sequence number keeps ids apart when two files finish in the same microsecond: with
        // the counter at 0, time 5000 gives "st_5000_0" and then "st_5000_1".
        sticker.id =
            "st_"_L1 + QString::number(stickerNowMicros()) + u'_' + QString::number(stickerState._stickerSeq++);
        sticker.pack = packId;
        made.append(std::move(sticker));
    }
    if (!made.isEmpty()) {
        _changeStickers([&](QList<CustomSticker> &own, QList<StickerPack> &) { own.append(made); });
        showToast(made.size() == 1 ? l10n::tr(u"Стикер добавлен"_s)
                                   : l10n::tr(u"Добавлено стикеров"_s) + ": "_L1 + QString::number(made.size()));
        notify();
    } else if (rejected) {
        // Shown only when nothing was added. Three good files and one bad one just report three
        // added, and an empty file list shows nothing.
        showToast(l10n::tr(u"Нужен PNG, JPG, GIF, WEBP, HEIC, SVG или Lottie"_s));
    }
    co_return int(made.size());
}

void AppState::addCustomSticker(const CustomSticker &sticker) {
    bool added = false;
    _changeStickers([&](QList<CustomSticker> &own, QList<StickerPack> &) {
        // Both lists are checked: the window's copy also holds the built-in stickers, while `own`
        // may hold one that another window has stored meanwhile.
        if (ownsSticker(sticker.id) ||
            std::any_of(own.begin(), own.end(), [&](const CustomSticker &s) { return s.id == sticker.id; }))
            return;
        own.append(sticker);
        added = true;
    });
    if (added) notify();
}

// Takes over a received sticker together with the mates it carries, creating their pack if needed.
// Returns true only if something new was added.
bool AppState::addStickerToCollection(const CustomSticker &sticker) {
    // The built-in pack and the built-in stickers are this client's own: a peer's copy of them
    // is never stored (it would not survive a restart anyway).
    const QString packOfSticker = sticker.pack == kBuiltInStickerPack ? QString() : sticker.pack;
    QList<CustomSticker> candidates;
    if (!isBuiltInSticker(sticker)) candidates.append(sticker);
    // Mates without an id or data cannot be stored or shown, and one with the sticker's own id
    // would be a duplicate.
    for (const CustomSticker &mate : sticker.mates)
        if (!mate.id.isEmpty() && mate.id != sticker.id && !mate.data.isEmpty() && !isBuiltInSticker(mate))
            candidates.append(mate);
    const auto owned = [this](const CustomSticker &s) { return ownsSticker(s.id); };
    // This also ends the call when there are no candidates, since `all_of` is true for an empty
    // list, and it does so before a pack is created for nothing.
    if (std::all_of(candidates.begin(), candidates.end(), owned)) return false;
    if (!packOfSticker.isEmpty() && !packById(packOfSticker)) {
        _changeStickers(
            [&](QList<CustomSticker> &, QList<StickerPack> &packs) {
                // Checked again on the stored packs, because another window may have created this
                // pack after the lookup above.
                if (std::none_of(packs.begin(), packs.end(),
                                 [&](const StickerPack &p) { return p.id == packOfSticker; }))
                    packs.append(StickerPack{.id = packOfSticker,
                                             .name = sticker.packName.isEmpty() ? packOfSticker : sticker.packName});
            },
            false);
    }
    int added = 0;
    for (const CustomSticker &candidate : candidates) {
        // Two mates can share an id. Once the first is added, this test skips the second, so
        // `added` counts each sticker once.
        if (ownsSticker(candidate.id)) continue;
        QString pack = candidate.pack == kBuiltInStickerPack ? QString() : candidate.pack;
        // A mate that names no pack, or the built-in one, joins the pack of the sticker it came
        // with.
        if (pack.isEmpty()) pack = packOfSticker;
        // Built field by field so that the stored entry does not keep the mates and pack name that
        // only served the transfer.
        addCustomSticker(CustomSticker{.id = candidate.id,
                                       .format = candidate.format,
                                       .data = candidate.data,
                                       .pack = pack,
                                       .emoji = candidate.emoji});
        ++added;
    }
    if (added == 0) return false;
    showToast(l10n::tr(added == 1 ? u"Стикер добавлен"_s : u"Набор добавлен"_s));
    return true;
}

void AppState::moveStickerToPack(const QString &stickerId, const QString &packId) {
    const auto it = std::find_if(stickerState.customStickers.begin(), stickerState.customStickers.end(),
                                 [&](const CustomSticker &s) { return s.id == stickerId; });
    // An unknown sticker or an unchanged pack ends here, without a write or a sync.
    if (it == stickerState.customStickers.end() || it->pack == packId) return;
    if (isBuiltInSticker(*it)) {
        // Built-in stickers are never stored: the move holds for this run, as their catalogue does.
        it->pack = packId;
        notify();
        return;
    }
    _changeStickers([&](QList<CustomSticker> &own, QList<StickerPack> &) {
        for (CustomSticker &s : own)
            if (s.id == stickerId) s.pack = packId;
    });
    notify();
}

void AppState::removeCustomSticker(const QString &stickerId) {
    if (!ownsSticker(stickerId)) return;
    _changeStickers([&](QList<CustomSticker> &own, QList<StickerPack> &) {
        own.removeIf([&](const CustomSticker &s) { return s.id == stickerId; });
    });
    // Needed for built-in stickers, which `_changeStickers` puts back in front untouched. Their
    // removal lasts for this run: the next restore adds them from the catalogue again.
    stickerState.customStickers.removeIf([&](const CustomSticker &s) { return s.id == stickerId; });
    notify();
}

void AppState::renameStickerPack(const QString &packId, const QString &name) {
    const QString trimmed = name.trimmed();
    const std::optional<StickerPack> pack = packById(packId);
    // A blank or unchanged name leaves the pack as it is, which saves rewriting the lists and a
    // sync.
    if (!pack || trimmed.isEmpty() || trimmed == pack->name) return;
    _changeStickers([&](QList<CustomSticker> &, QList<StickerPack> &packs) {
        for (StickerPack &p : packs)
            if (p.id == packId) p.name = trimmed;
    });
    notify();
}

void AppState::deleteStickerPack(const QString &packId) {
    if (!packById(packId)) return;
    _changeStickers([&](QList<CustomSticker> &own, QList<StickerPack> &packs) {
        packs.removeIf([&](const StickerPack &p) { return p.id == packId; });
        // The stickers go with their pack; otherwise they would remain as orphans.
        own.removeIf([&](const CustomSticker &s) { return s.pack == packId; });
    });
    auto &st = stickerState;
    // Built-in stickers moved into this pack are not part of `own` and have to be removed from the
    // window's copy separately.
    st.customStickers.removeIf([&](const CustomSticker &s) { return s.pack == packId; });
    // The active id must not name a deleted pack, so the first remaining one takes over, or none.
    // This has to follow the change, which sets the new pack list.
    if (st.activePackId == packId) st.activePackId = st.stickerPacks.isEmpty() ? QString() : st.stickerPacks.first().id;
    notify();
}

// Only the window's state changes here; nothing is written to the store, and the id is not checked
// against the packs.
void AppState::setActivePack(const QString &packId) {
    if (stickerState.activePackId == packId) return;
    stickerState.activePackId = packId;
    notify();
}

// The manager, the create view and the panel exclude one another, so opening one closes the other
// two before the single `notify`.
void AppState::openStickerManager() {
    stickerState.stickerManagerOpen = true;
    stickerState.stickerCreateOpen = false;
    composer.stickerPanelOpen = false;
    notify();
}

void AppState::closeStickerManager() {
    // Closing what is already closed does not notify, which spares listeners a needless update.
    if (!stickerState.stickerManagerOpen) return;
    stickerState.stickerManagerOpen = false;
    notify();
}

void AppState::openStickerCreate() {
    stickerState.stickerCreateOpen = true;
    stickerState.stickerManagerOpen = false;
    composer.stickerPanelOpen = false;
    notify();
}

// Does not bring back the manager, even if `openStickerCreate` closed it.
void AppState::closeStickerCreate() {
    if (!stickerState.stickerCreateOpen) return;
    stickerState.stickerCreateOpen = false;
    notify();
}
