// Helpers for the desktop windows' tests: screenshots, and answering the
// modal window (message box, popup menu) a call is about to open.
#pragma once

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <functional>

// Saves the widget as test-output/gui/<name>.png (KX_TEST_OUTPUT), drawn at
// the given device pixel ratio; true when written.
inline bool SaveScreenshot(QWidget& widget, const QString& name, qreal pixelRatio = 1.0)
{
    const QString folder = qEnvironmentVariable("KX_TEST_OUTPUT", QStringLiteral("test-output/gui"));
    QDir().mkpath(folder);
    QPixmap picture(widget.size() * pixelRatio);
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::transparent);
    widget.render(&picture);
    return picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Runs `answer` on the next window of type T that `find` returns, looking
// every 10 ms for up to 5 s.
template <typename T>
void AnswerNext(QWidget* (*find)(), std::function<void(T&)> answer, int triesLeft = 500)
{
    QTimer::singleShot(triesLeft == 500 ? 0 : 10, [find, answer = std::move(answer), triesLeft] {
        if (auto* window = qobject_cast<T*>(find()))
            answer(*window);
        else if (triesLeft > 0)
            AnswerNext<T>(find, answer, triesLeft - 1);
    });
}

// The next modal message box, once it is shown.
inline void AnswerNextMessageBox(std::function<void(QMessageBox&)> answer)
{
    AnswerNext<QMessageBox>(&QApplication::activeModalWidget, std::move(answer));
}

// The next popup menu, once it is shown.
inline void AnswerNextMenu(std::function<void(QMenu&)> answer)
{
    AnswerNext<QMenu>(&QApplication::activePopupWidget, std::move(answer));
}
