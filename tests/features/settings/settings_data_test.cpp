// The data section offscreen in both themes over a private temporary folder of its own: the
// listing's value, the expanded chart and its notes, the ring's first frame, and clearing.

#include "features/settings/data_section.h"
#include "features/settings/settings_internal.h"
#include "features/settings/storage_usage.h"
#include "l10n/l10n.h"
#include "platform/files/app_folders.h"
#include "platform/preferences/preferences_store.h"
#include "services/media_store_io.h"
#include "state/app_state.h"
#include "support/held_workers.h"
#include "support/toast_log.h"
#include "support/ui_test.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_rows.h"
#include "widgets/text_block.h"

#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace settings_data_test {

namespace {

using namespace Qt::StringLiterals;

class DataSectionTest : public ::testing::TestWithParam<AppTheme> {
protected:
    DataSectionTest() {
        // Points the media store at a folder of this test before the state and the section are
        // built, so that writing and clearing stay out of the user's own files. The override is
        // static and would carry over to the next test; the destructor replaces it.
        platform::AppFolders::setApplicationSupportDirOverride(dir.filePath(u"support"_s));
        window.resize(700, 800);
        state = new AppState(AppStateEnv{.preferences = &prefs}, &window);
        state->appearance.theme = GetParam();
        state->settings.reduceMotion = true;
    }
    ~DataSectionTest() override { platform::AppFolders::setApplicationSupportDirOverride({}); }

    settings::DataSection *open() {
        QWidget *body = settings::sectionBody(*state, u"data"_s);
        body->setParent(&window);
        body->resize(640, 760);
        window.show();
        body->show();
        return dynamic_cast<settings::DataSection *>(body);
    }
    template <class T>
    QList<T *> shown(QWidget *root) const {
        QList<T *> out;
        for (QWidget *w : root->findChildren<QWidget *>())
            if (auto *t = dynamic_cast<T *>(w); t && !t->isHidden()) out.append(t);
        return out;
    }
    KitRow *row(QWidget *root, const QString &title) const {
        for (KitRow *r : shown<KitRow>(root))
            if (r->args().title == title) return r;
        return nullptr;
    }
    // Without the row, or with a row that isn't a value row, this gives a text that none of the
    // tests expects, so the comparison fails readably instead of reading a null pointer.
    QString usage(QWidget *root) const {
        auto *value = dynamic_cast<KitValueRow *>(row(root, u"Занятое место"_s));
        return value ? value->shownValue() : u"(no row)"_s;
    }
    // Picks the storage notes by object name, so other text blocks don't count. An empty list is
    // what a collapsed row or a shown chart gives.
    QStringList notes(QWidget *root) const {
        QStringList out;
        for (TextBlock *t : shown<TextBlock>(root))
            if (t->objectName() == u"StorageNote"_s) out << t->text();
        return out;
    }
    // Null while the row is collapsed, while the listing loads and when the cache is empty.
    StorageUsageChart *chart(QWidget *root) const {
        const QList<StorageUsageChart *> charts = shown<StorageUsageChart>(root);
        return charts.isEmpty() ? nullptr : charts.first();
    }
    // Runs the deferred deletions after the click, so a chart or note replaced by it is no longer
    // found.
    void tap(KitRow *r) {
        ASSERT_TRUE(r);
        QWidget *target = r->pressable() ? static_cast<QWidget *>(r->pressable()) : r;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir dir;
    platform::PreferencesStore prefs{dir.filePath(u"prefs.json"_s)};
    QWidget window;
    AppState *state = nullptr;
};

TEST_P(DataSectionTest, ExpandedEarlyItLoadsThenChartsFourKindsAndClearsToEmpty) {
    // One file for each of the four kinds, 4000 + 3000 + 2000 + 1000 = 10000 bytes in all, which
    // reads as 10 КБ below.
    for (const auto &[name, size] : {std::pair{"a.jpg", 4000}, {"b.mp4", 3000}, {"c.pdf", 2000}, {"d.bin", 1000}})
        ASSERT_TRUE(media_store_io::writeMediaNow(QString::fromLatin1(name), QByteArray(size, 'x')));
    testing_support::ToastLog toasts(*state);
    settings::DataSection *section = nullptr;
    {
        // The listing stays on its worker until the row is open.
        testing_support::HeldWorkers held;
        // The held workers live only in this block: the listing can't arrive before the row is
        // tapped, which would skip the loading note. Leaving the block lets the listing run, so
        // the chart can be waited for.
        section = open();
        ASSERT_TRUE(section);
        EXPECT_EQ(usage(section), u"Загрузка…"_s);
        tap(row(section, u"Занятое место"_s));
        EXPECT_EQ(notes(section), QStringList{u"Загрузка…"_s}) << "expanded while the listing loads";
        EXPECT_FALSE(chart(section));
    }

    ASSERT_TRUE(testing_support::waitUntil([&] { return chart(section) != nullptr; }));
    EXPECT_EQ(usage(section), u"10 КБ"_s);
    EXPECT_TRUE(notes(section).isEmpty());
    EXPECT_EQ(chart(section)->buckets().size(), 4);
    // Reduced motion: the ring is whole as soon as the chart has been on screen.
    ASSERT_TRUE(testing_support::waitUntil([&] { return chart(section)->progress() == 1.0; }));
    testing_support::savePicture(*section,
                                 GetParam() == AppTheme::dark ? u"data_section_dark"_s : u"data_section_light"_s);

    tap(row(section, u"Очистить кэш"_s));
    // The toast marks the end of the clearing, which may run on after the tap. Usage and notes are
    // read only then; earlier they could still show the old listing.
    ASSERT_TRUE(testing_support::waitUntil([&] { return toasts.texts().contains(u"Кэш очищен"_s); }));
    EXPECT_EQ(usage(section), u"0 Б"_s);
    EXPECT_EQ(notes(section), QStringList{u"Кэш пуст"_s});
    EXPECT_FALSE(chart(section));

    tap(row(section, u"Занятое место"_s));
    EXPECT_TRUE(notes(section).isEmpty()) << "collapsed";
}

TEST_P(DataSectionTest, WithMotionTheRingDrawsInAndANewChartDrawsItAgain) {
    state->settings.reduceMotion = false;
    ASSERT_TRUE(media_store_io::writeMediaNow(u"a.jpg"_s, QByteArray(100, 'x')));
    settings::DataSection *section = open();
    // With the listing in hand the first tap builds the chart at once, and its progress can be
    // read before it has painted a frame.
    ASSERT_TRUE(testing_support::waitUntil([&] { return section->listing().has_value(); }));
    tap(row(section, u"Занятое место"_s));
    StorageUsageChart *first = chart(section);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->progress(), 0.0) << "nothing before the first frame";
    // Both conditions together catch the drawing under way, which a jump straight to 1.0 would
    // fail.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return first->drawAnimation().state() == QAbstractAnimation::Running && first->progress() > 0; }));
    ASSERT_TRUE(testing_support::waitUntil([&] { return first->progress() == 1.0; }));
    EXPECT_EQ(first->drawAnimation().state(), QAbstractAnimation::Stopped) << "nothing ticks at rest";

    // The first tap collapses the row, the second opens it with a new chart; the pointer first
    // isn't to be used from here on. A progress of 0.0 shows that the finished ring wasn't kept.
    tap(row(section, u"Занятое место"_s));
    tap(row(section, u"Занятое место"_s));
    StorageUsageChart *second = chart(section);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->progress(), 0.0);
    ASSERT_TRUE(testing_support::waitUntil([&] { return second->progress() == 1.0; }));
}

TEST_P(DataSectionTest, AnEmptyStoreReadsZero) {
    settings::DataSection *section = open();
    ASSERT_TRUE(testing_support::waitUntil([&] { return section->listing().has_value(); }));
    EXPECT_EQ(usage(section), u"0 Б"_s);
    tap(row(section, u"Занятое место"_s));
    EXPECT_EQ(notes(section), QStringList{u"Кэш пуст"_s});
}

TEST_P(DataSectionTest, InEnglishTheRowsAndNotesReadEnglish) {
    l10n::L10n::current().setLocale(u"en"_s);
    settings::DataSection *section = open();
    ASSERT_TRUE(testing_support::waitUntil([&] { return section->listing().has_value(); }));
    // The results are collected first and the language is set back before the assertions, because
    // a failing ASSERT leaves the test at once and the shared current language would stay English
    // for the tests after it.
    const bool clearRow = row(section, u"Clear cache"_s) != nullptr;
    auto *used = dynamic_cast<KitValueRow *>(row(section, u"Storage used"_s));
    if (used) tap(used);
    const QStringList shownNotes = notes(section);
    l10n::L10n::current().setLocale(u"ru"_s);
    EXPECT_TRUE(clearRow);
    ASSERT_TRUE(used);
    EXPECT_EQ(shownNotes, QStringList{u"Cache is empty"_s});
}

// Shares of 0.3 and 0.7 of 360° are 108° and 252°, and a progress of 0.5 stops the drawing at
// 180°. So photos fill 0° to 108°, videos 108° to 180°, and the rest is track. The samples at 50°,
// 150°, 250° and 320° keep clear of these borders, where antialiasing mixes colours.
TEST_P(DataSectionTest, HalfWayTheRingShowsTheFirstKindWholeThePartOfTheNextAndTheTrack) {
    // Photos 30 %, videos 70 %, drawn to 0.5 in the theme's colours over its panel.
    const ThemeTokens &t = *state->tokens();
    const QList<QColor> colors{storageKindColor(StorageKind::photo, t), storageKindColor(StorageKind::video, t)};
    QImage image(168, 168, QImage::Format_ARGB32_Premultiplied);
    image.fill(t.panelStrong);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        StorageUsageChart::paintRing(p, QRectF(0, 0, 168, 168), colors, {0.3, 0.7}, t.border, 0.5);
    }
    QLabel picture;
    picture.setPixmap(QPixmap::fromImage(image));
    picture.resize(image.size());
    testing_support::savePicture(
        picture, GetParam() == AppTheme::dark ? u"storage_ring_half_dark"_s : u"storage_ring_half_light"_s);
    // Along the stroke's middle, by the angle clockwise from the top.
    const auto at = [&image](double degrees) {
        // The radius is 84 - 8 = 76 around the centre (84, 84). Sine goes to x and minus cosine to
        // y, so 0° is the top, at (84, 8), and 90° the right, at (160, 84).
        const double rad = degrees * std::numbers::pi / 180, r = 84 - 8;
        return image.pixelColor(int(std::lround(84 + r * std::sin(rad))), int(std::lround(84 - r * std::cos(rad))));
    };
    // The border colour may be translucent, so the expected track is that colour painted over the
    // panel in the same image format, not the token itself.
    const QColor track = [&] {
        QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
        one.fill(t.panelStrong);
        QPainter p(&one);
        p.fillRect(one.rect(), t.border);
        p.end();
        return one.pixelColor(0, 0);
    }();
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
               std::abs(a.blue() - b.blue()) <= 3;
    };
    EXPECT_TRUE(near(at(50), colors[0])) << at(50).name().toStdString();    // inside the photos' 108°
    EXPECT_TRUE(near(at(150), colors[1])) << at(150).name().toStdString();  // the videos, under way
    EXPECT_TRUE(near(at(250), track)) << at(250).name().toStdString();      // not drawn yet
    EXPECT_TRUE(near(at(320), track)) << at(320).name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothThemes, DataSectionTest, ::testing::Values(AppTheme::dark, AppTheme::light));

}  // namespace

}  // namespace settings_data_test
