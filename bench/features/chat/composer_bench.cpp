// One keystroke into a 10,000-character draft in the mounted composer (the field's edit, the
// draft setter, mention detection and the composer's refresh on the state's notification) against
// one keystroke into a bare QPlainTextEdit holding the same text at the same width, so both lay
// out the same lines. Each iteration types a letter and deletes it again, so the text does not
// grow.

#include "features/chat/composer/composer.h"
#include "state/app_state.h"
#include "util/selectable_editable_text.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

QString longDraft() {
    QString text;
    while (text.size() < 10'000) text += QStringLiteral("Слово word @name, ещё немного текста. ");
    return text.left(10'000);
}

void typeAndErase(QWidget *editor) {
    QTest::keyClick(editor, Qt::Key_A);
    QTest::keyClick(editor, Qt::Key_Backspace);
}

struct Mounted {
    Mounted() {
        app.settings.reduceMotion = true;
        Chat chat;
        chat.id = QStringLiteral("g");
        chat.group = true;
        chat.kind = QStringLiteral("group");
        app.chats = {chat};
        app.active(QStringLiteral("g"));
        app.setDraft(longDraft());
        window.resize(900, 700);
        composer = new Composer(app, &window);
        composer->setGeometry(0, 200, 900, 500);
        window.show();
        QApplication::processEvents();
    }
    AppState app;
    QWidget window;
    Composer *composer = nullptr;
};

void BM_KeystrokeIntoTheComposer(benchmark::State &state) {
    Mounted m;
    QPlainTextEdit *editor = m.composer->field()->plainEditor();
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    for (auto _ : state) typeAndErase(editor);
    state.counters["chars"] = double(m.app.openChat.draftText.size());
    state.counters["width"] = editor->width();
}
BENCHMARK(BM_KeystrokeIntoTheComposer)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeIntoABarePlainTextEdit(benchmark::State &state) {
    int width = 0;
    {
        Mounted m;
        width = m.composer->field()->plainEditor()->width();
    }
    QPlainTextEdit edit;
    edit.resize(width, 300);
    edit.setPlainText(longDraft());
    edit.show();
    QApplication::processEvents();
    edit.setFocus();
    edit.moveCursor(QTextCursor::End);
    for (auto _ : state) typeAndErase(&edit);
    state.counters["width"] = width;
}
BENCHMARK(BM_KeystrokeIntoABarePlainTextEdit)->Unit(benchmark::kMicrosecond);

}  // namespace
