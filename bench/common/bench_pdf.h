// The document the printed-pages benchmarks print: a title, forty lines of text and a drawing
// on each A4 page, made at run time.
#pragma once

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

namespace benchrep {

inline void WritePdf(const QString& path, int pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    QFont font = painter.font();
    for (int i = 0; i < pages; ++i) {
        if (i) writer.newPage();
        const QRect area = painter.viewport();
        font.setPointSize(28);
        painter.setFont(font);
        painter.drawText(area.adjusted(300, 300, -300, 0), QStringLiteral("Chapter %1").arg(i + 1));
        font.setPointSize(11);
        painter.setFont(font);
        for (int line = 0; line < 40; ++line)
            painter.drawText(300, 1200 + line * 220,
                             QStringLiteral("Line %1 of page %2: the quick brown fox jumps over "
                                            "the lazy dog, figures 0123456789.")
                                 .arg(line + 1)
                                 .arg(i + 1));
        painter.drawEllipse(area.center(), 1200, 800);
    }
}

}  // namespace benchrep
