/*
 * Exercises text lookup, its fallback order, catalogue import and export, bundled loading and the
 * choice of the current instance. The free functions tr and trIn take no instance, so a test first
 * makes one current, through a scope or by sending an event to a bound window. Locale and
 * catalogues are then changed on that instance, and the same lookups are repeated to see the
 * effect. Scopes nest and must end in reverse order, which the tests get from C++ block lifetime.
 */
#include "l10n/l10n.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>

namespace l10n_test {

using l10n::Catalogue;
using l10n::L10n;

namespace {

// "Все@кто" is the key form of a qualified text: source, then @, then context. The plain "Все"
// sits beside it with another translation, so a lookup that drops the context gives a visibly
// different result.
std::shared_ptr<const Catalogue> english() {
    return std::make_shared<const Catalogue>(Catalogue{
        {QStringLiteral("Привет"), QStringLiteral("Hello")},
        {QStringLiteral("Пока"), QStringLiteral("Bye")},
        {QStringLiteral("Все"), QStringLiteral("All")},
        {QStringLiteral("Все@кто"), QStringLiteral("Everybody")},
    });
}

// A window's instance, made current for the test.
struct Window {
    Window()
        : scope(l10n) {
        l10n.setEnglish(english());
    }
    // Must stay declared before scope: members are built in this order and destroyed in reverse,
    // so the scope ends while its instance is still alive.
    L10n l10n;
    L10n::Scope scope;
};

TEST(L10n, LookupMatrix) {
    struct Case {
        const char *locale;
        const char *key;
        const char *expected;
    };
    // Custom falls back to English and then to the source: "Пока" is not in the custom pack and
    // gives "Bye", while "Нет" is in neither and comes back as it is. Unknown and empty locales
    // give the source text even though catalogues are loaded.
    const Case cases[] = {
        {"ru", "Привет", "Привет"},    {"en", "Привет", "Hello"}, {"en", "Нет", "Нет"},
        {"custom", "Привет", "Hallo"}, {"custom", "Пока", "Bye"}, {"custom", "Нет", "Нет"},
        {"de", "Привет", "Привет"},    {"", "Привет", "Привет"},
    };
    Window w;
    w.l10n.setCustom({{QStringLiteral("Привет"), QStringLiteral("Hallo")}}, QStringLiteral("Deutsch"));
    EXPECT_EQ(w.l10n.customName(), "Deutsch");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.key);
        w.l10n.setLocale(QString::fromUtf8(c.locale));
        EXPECT_EQ(l10n::tr(QString::fromUtf8(c.key)), QString::fromUtf8(c.expected));
    }
}

TEST(L10n, CachedLiteralsFollowLocaleAndCatalogueChanges) {
    Window w;
    // One lambda holds the literal, so repeated calls pass the same address and a cached
    // translation would be found again. Each change below has to make that cached result stale.
    const auto hello = [] { return l10n::tr("Привет"); };
    EXPECT_EQ(hello(), "Привет");
    w.l10n.setLocale(QStringLiteral("en"));
    EXPECT_EQ(hello(), "Hello");
    w.l10n.setEnglish(std::make_shared<const Catalogue>(Catalogue{{QStringLiteral("Привет"), QStringLiteral("Hi")}}));
    EXPECT_EQ(hello(), "Hi");
    // The locale is switched before the pack is set, so replacing the pack has to take effect
    // while it is already in use.
    w.l10n.setLocale(QStringLiteral("custom"));
    w.l10n.setCustom({{QStringLiteral("Привет"), QStringLiteral("Salut")}}, QStringLiteral("fr"));
    EXPECT_EQ(hello(), "Salut");

    // The same address holding other bytes (a reused buffer) is not mistaken for the old text.
    char buffer[32] = "Пока";
    w.l10n.setLocale(QStringLiteral("en"));
    w.l10n.setEnglish(english());
    EXPECT_EQ(l10n::tr(buffer), "Bye");
    // Same address, new bytes: a cache that compares only pointers would still answer "Bye" here.
    std::strcpy(buffer, "Привет");
    EXPECT_EQ(l10n::tr(buffer), "Hello");
}

TEST(L10n, QualifiedLookup) {
    Window w;
    EXPECT_EQ(l10n::trIn(QStringLiteral("Все"), QStringLiteral("кто")), "Все");
    w.l10n.setLocale(QStringLiteral("en"));
    EXPECT_EQ(l10n::trIn(QStringLiteral("Все"), QStringLiteral("кто")), "Everybody");
    EXPECT_EQ(l10n::trIn(QStringLiteral("Все"), QStringLiteral("где")), "All");  // falls back to tr
    w.l10n.setLocale(QStringLiteral("custom"));
    w.l10n.setCustom({{QStringLiteral("Все@кто"), QStringLiteral("Jeder")}}, QStringLiteral("de"));
    EXPECT_EQ(l10n::trIn(QStringLiteral("Все"), QStringLiteral("кто")), "Jeder");
    // No catalogue has this key; it is known only because the failed qualified lookup above
    // recorded it.
    EXPECT_TRUE(w.l10n.knownKeys().contains(QStringLiteral("Все@где")));
}

TEST(L10n, ExportListsCatalogueAndSeenKeysSorted) {
    Window w;
    w.l10n.setLocale(QStringLiteral("en"));
    // One lookup goes through the char overload and one through QString; both have to record the
    // key they did not find.
    l10n::tr("Яблоко");
    l10n::tr(QStringLiteral("Банан"));
    const QStringList keys = w.l10n.knownKeys();
    // The four catalogue keys and the two missed ones merge into one sorted list, without
    // duplicates.
    EXPECT_EQ(keys, (QStringList{"Банан", "Все", "Все@кто", "Пока", "Привет", "Яблоко"}));

    const QMap<QString, QString> pack = w.l10n.exportCatalog();
    EXPECT_EQ(pack.value("Привет"), "Hello");
    EXPECT_EQ(pack.value("Яблоко"), "Яблоко");  // no translation: the source text
    // Members come out in key order whatever the input order, so "a" precedes "b". Quotes and
    // control characters are escaped, while the emoji and Cyrillic stay as plain UTF-8.
    EXPECT_EQ(L10n::encodePack({{"b\"\n", "x"}, {"Ё", "\t"}, {"a", "😀"}}),
              QByteArray("{\n  \"a\": \"😀\",\n  \"b\\\"\\n\": \"x\",\n  \"Ё\": \"\\t\"\n}\n"));
    EXPECT_EQ(L10n::encodePack({}), "{}\n");
}

TEST(L10n, DecodesImportedPacksValuesAsText) {
    // Values that are not strings are kept as their compact JSON text, so the number 5 becomes "5"
    // and null becomes "null". Only a top-level value that is no object, or broken JSON, rejects
    // the pack.
    const auto pack = L10n::decodePack(R"({"Да": "Yes", "n": 5, "x": 1.5, "b": true, "o": {"k": 1}, "z": null})");
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->value("Да"), "Yes");
    EXPECT_EQ(pack->value("n"), "5");
    EXPECT_EQ(pack->value("x"), "1.5");
    EXPECT_EQ(pack->value("b"), "true");
    EXPECT_EQ(pack->value("o"), R"({"k":1})");
    EXPECT_EQ(pack->value("z"), "null");
    EXPECT_FALSE(L10n::decodePack("[1, 2]"));
    EXPECT_FALSE(L10n::decodePack("not json"));
    // A pack round-trips through its export form.
    EXPECT_EQ(L10n::decodePack(L10n::encodePack({{"Да", "Yes\n\"q\""}}))->value("Да"), "Yes\n\"q\"");
}

class BundledCatalogue : public ::testing::Test {
protected:
    void TearDown() override {
        // A null array means the variable was not set, which differs from set but empty, so it is
        // removed again instead of being set to nothing.
        if (saved.isNull()) qunsetenv("HADREL_DATA_DIR");
        else qputenv("HADREL_DATA_DIR", saved);
    }
    // Points the asset folder at a temporary one holding `json` as the catalogue.
    void useCatalogue(const QByteArray *json) {
        // A null `json` creates the folder without the file, which is the missing catalogue case.
        // The ASSERT macros return from this helper only, not from the test that calls it.
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("assets/l10n"));
        if (json) {
            QFile f(dir.filePath(QStringLiteral("assets/l10n/en.json")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*json);
        }
        qputenv("HADREL_DATA_DIR", dir.path().toLocal8Bit());
    }
    // Read when the fixture is built, before a test body can change the variable.
    QByteArray saved = qgetenv("HADREL_DATA_DIR");
    QTemporaryDir dir;
};

TEST_F(BundledCatalogue, ShippedCatalogueLoads) {
    L10n l;
    L10n::Scope scope(l);
    l.setLocale(QStringLiteral("en"));
    EXPECT_EQ(l10n::tr("Фото"), "Фото");  // before loading: source text
    QCoro::waitFor(l.loadBundled());
    EXPECT_EQ(l10n::tr("Фото"), "Photo");
}

TEST_F(BundledCatalogue, KeepsOnlyTextMembers) {
    const QByteArray json = R"({"Да": "Yes", "Число": 5, "Список": ["a"]})";
    useCatalogue(&json);
    L10n l;
    QCoro::waitFor(l.loadBundled());
    // The number and the list are dropped here, unlike in decodePack, which turns such values into
    // text.
    EXPECT_EQ(l.knownKeys(), QStringList{"Да"});
}

TEST_F(BundledCatalogue, NonObjectOrMissingGivesEmpty) {
    for (const QByteArray &json : {QByteArray("[\"Да\", \"Yes\"]"), QByteArray("{broken"), QByteArray()}) {
        SCOPED_TRACE(json.toStdString());
        QTemporaryDir fresh;
        // Each round gets an empty folder; the previous one moves into `fresh` and is deleted when
        // the round ends, so no file is left over from an earlier case.
        dir.swap(fresh);
        useCatalogue(json.isEmpty() ? nullptr : &json);
        L10n l;
        // Filled first, so that an empty key list shows that loading replaced the old catalogue
        // and did not merely leave it alone.
        l.setEnglish(english());
        QCoro::waitFor(l.loadBundled());
        EXPECT_TRUE(l.knownKeys().isEmpty());
    }
}

TEST(L10n, InSourceLanguageRestoresTheLocaleAlsoOnFailure) {
    Window w;
    w.l10n.setLocale(QStringLiteral("en"));
    const QString inside = l10n::inSourceLanguage([&] {
        EXPECT_EQ(w.l10n.locale(), "ru");
        return l10n::tr("Привет") + l10n::tr(QStringLiteral("Пока"));
    });
    EXPECT_EQ(inside, "ПриветПока");
    EXPECT_EQ(l10n::tr("Привет"), "Hello");
    // The exception has to pass through unchanged, and the checks after it show that the locale
    // went back to "en" on that path too.
    EXPECT_THROW(l10n::inSourceLanguage([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_EQ(w.l10n.locale(), "en");
    EXPECT_EQ(l10n::tr("Привет"), "Hello");
}

TEST(L10n, ResolveTargetLang) {
    struct Case {
        const char *tag;
        const char *expected;
    };
    // The part before "_" or "-" decides, in lower case: "ZH-Hans" gives "zh". Unsupported
    // languages such as "be", and tags with an empty first part such as "-ru", give "en".
    const Case cases[] = {{"pt_BR", "pt"}, {"ZH-Hans", "zh"}, {"be-BY", "en"}, {"", "en"},
                          {"ru", "ru"},    {"uk-UA", "uk"},   {"tr_TR", "tr"}, {"-ru", "en"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(l10n::resolveTargetLang(QString::fromUtf8(c.tag)), QString::fromUtf8(c.expected));
    }
}

// A widget that translates a text whenever it receives a user event, as a view's handler would.
class Probe : public QWidget {
public:
    using QWidget::QWidget;
    QString seen;

protected:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::User) seen = l10n::tr("Привет");
        return QWidget::event(e);
    }
};

TEST(L10n, EachWindowsEventsSeeThatWindowsInstance) {
    L10n english, russian;
    // The qualified name is needed because the local variable `english` hides the function.
    english.setEnglish(l10n_test::english());
    english.setLocale(QStringLiteral("en"));
    QWidget windowA, windowB;
    // Nested two levels deep, so the instance has to be found through the whole parent chain and
    // not just the direct parent.
    auto *probeA = new Probe(new QWidget(&windowA));
    auto *probeB = new Probe(&windowB);
    // Declared after its parent, so it is destroyed first and the window never tries to delete an
    // object on the stack.
    QObject stateOfA(&windowA);  // a non-widget object of window A (state, timers, replies)
    english.bindWindow(&windowA);
    russian.bindWindow(&windowB);

    QEvent user(QEvent::User);
    QCoreApplication::sendEvent(probeA, &user);
    EXPECT_EQ(probeA->seen, "Hello");
    QCoreApplication::sendEvent(probeB, &user);
    EXPECT_EQ(probeB->seen, "Привет");
    QEvent other(QEvent::User);
    QCoreApplication::sendEvent(&stateOfA, &other);
    // The previous event went to window B, so this shows that an event to a plain QObject switches
    // the instance back.
    EXPECT_EQ(&L10n::current(), &english);

    {
        // An explicit scope wins until it ends, then the previous instance is back.
        L10n::Scope scope(russian);
        EXPECT_EQ(l10n::tr("Привет"), "Привет");
    }
    EXPECT_EQ(&L10n::current(), &english);
}

TEST(L10n, DestroyedInstanceIsNeverCurrent) {
    L10n outer;
    L10n::Scope outerScope(outer);
    {
        auto inner = std::make_unique<L10n>();
        L10n::Scope innerScope(*inner);
        EXPECT_EQ(&L10n::current(), inner.get());
        // The instance dies while its scope is still open. Lookups must then neither reach the
        // freed object nor slip to the outer window's instance; ending the scope still restores
        // the outer one.
        inner.reset();
        EXPECT_NE(&L10n::current(), &outer);  // the built-in source-language instance
        EXPECT_EQ(L10n::current().locale(), "ru");
    }
    EXPECT_EQ(&L10n::current(), &outer);
}

}  // namespace

}  // namespace l10n_test
