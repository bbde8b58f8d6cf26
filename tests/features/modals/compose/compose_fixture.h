#pragma once
// The creation modals' tests share this: a window state on the facade's family fakes (every call
// recorded, answers scripted or held), a window to show a modal in, in either theme, and the
// pointer and keyboard helpers that drive it as a person would.

#include "fakes/fake_tolvar_families.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace compose_testing {

using testing_support::pump;

class ModalTest : public ::testing::TestWithParam<AppTheme> {
protected:
    ModalTest() {
        state.service = &facade;
        state.settings.reduceMotion = true;
        state.appearance.theme = GetParam();
        state.appearance.themeMode = GetParam() == AppTheme::dark ? "dark" : "light";
        state.auth().user = AuthUser{QStringLiteral("me"), QStringLiteral("Demo")};
        window.resize(1000, 800);
    }
    ~ModalTest() override {
        delete view;
        state.dispose();
    }
    /// Shows `v` over the whole window.
    template <class View>
    View *show(View *v) {
        delete view;
        view = v;
        view->setGeometry(window.rect());
        view->show();
        window.show();
        pump();
        return v;
    }
    /// Replaces a field's text as a paste would.
    static void setText(SelectableEditableText *field, const QString &text) {
        field->setValue({text, TextSelection::collapsed(int(text.size()))});
    }
    static void press(QWidget *w, QPoint at) { QTest::mousePress(w, Qt::LeftButton, {}, at); }
    static void click(QWidget *w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        pump();
    }
    QString toast() const { return state.composer.toast.value_or(QString()); }
    bool modalOpen() const { return state.overlays.modal.has_value(); }

    fakes::FakeTolvarService facade;
    AppState state;
    QWidget window;
    QWidget *view = nullptr;
};

inline UserResult user(const char *id, const char *name) {
    UserResult u;
    u.id = QString::fromLatin1(id);
    u.name = QString::fromUtf8(name);
    u.initials = u.name.left(1);
    return u;
}

inline InvitePreview invite(const char *id, const char *name, const char *kind, qint64 count, bool member = false,
                            const char *description = "") {
    InvitePreview p;
    p.chat.id = QString::fromLatin1(id);
    p.chat.name = QString::fromUtf8(name);
    p.chat.kind = QString::fromLatin1(kind);
    p.chat.group = QLatin1String(kind) != QLatin1String("channel");
    p.chat.description = QString::fromUtf8(description);
    p.memberCount = count;
    p.alreadyMember = member;
    return p;
}

}  // namespace compose_testing
