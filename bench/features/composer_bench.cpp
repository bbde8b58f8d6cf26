// One keystroke into a 10,000-character draft in the mounted composer (the field's edit, the
// draft setter, mention detection and the composer's refresh on the state's notification) against
// one keystroke into a bare QPlainTextEdit holding the same text. Each iteration types a letter
// and deletes it again, so the text does not grow.

#include "features/chat/composer.h"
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

void BM_KeystrokeIntoTheComposer(benchmark::State &state) {
    AppState app;
    app.settings.reduceMotion = true;
    Chat chat;
    chat.id = QStringLiteral("g");
    chat.group = true;
    chat.kind = QStringLiteral("group");
    app.chats = {chat};
    app.active(QStringLiteral("g"));
    app.setDraft(longDraft());
    QWidget window;
    window.resize(900, 700);
    auto *composer = new Composer(app, &window);
    composer->setGeometry(0, 200, 900, 500);
    window.show();
    QApplication::processEvents();
    QPlainTextEdit *editor = composer->field()->plainEditor();
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    for (auto _ : state) typeAndErase(editor);
    state.counters["chars"] = double(app.openChat.draftText.size());
}
BENCHMARK(BM_KeystrokeIntoTheComposer)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeIntoABarePlainTextEdit(benchmark::State &state) {
    QPlainTextEdit edit;
    edit.resize(820, 300);
    edit.setPlainText(longDraft());
    edit.show();
    QApplication::processEvents();
    edit.setFocus();
    edit.moveCursor(QTextCursor::End);
    for (auto _ : state) typeAndErase(&edit);
}
BENCHMARK(BM_KeystrokeIntoABarePlainTextEdit)->Unit(benchmark::kMicrosecond);

}  // namespace
