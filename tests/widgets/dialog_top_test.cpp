// Where a dialog stands while it grows and shrinks: centred at first, then kept at its top, moved
// up only as far as keeps the margin free below, centred again after a new size or opening.

#include "widgets/dialog_top.h"

#include <gtest/gtest.h>

namespace dialog_top_test {

TEST(DialogTop, APanelKeepsItsTopWhileItGrowsOrShrinksInTheSameHost) {
    const QSize host(800, 700);
    const double margin = 50;
    struct Step {
        const char *what;
        QSize host;
        double height;
        double top;
    };
    const Step steps[] = {
        {"first placement: centred", host, 300, 200},
        {"grows: the top stays", host, 400, 200},
        {"shrinks: the top stays", host, 250, 200},
        {"grows past the bottom margin: moves up just enough", host, 500, 150},
        {"taller than the room: held at the top margin", host, 650, 50},
        {"shrinks again: stays where it went", host, 300, 50},
        {"a new host size: centred", QSize(800, 600), 300, 150},
    };
    DialogTop top;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_DOUBLE_EQ(top.place(s.host, s.height, margin), s.top);
    }
    top.reset();
    EXPECT_DOUBLE_EQ(top.place(QSize(800, 600), 100, margin), 250) << "a new opening is centred";
}

}  // namespace dialog_top_test
