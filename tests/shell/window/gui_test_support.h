// Helpers for the desktop windows' tests: screenshots, finding a control
// by its label, and answering the modal window (message box, popup menu) a
// call is about to open.
#pragma once

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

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

// The control whose label (its buddy) reads `label`.
template <typename T>
T* Labelled(QWidget& dialog, const QString& label)
{
    for (QLabel* text : dialog.findChildren<QLabel*>())
        if (text->text() == label)
            return qobject_cast<T*>(text->buddy());
    return nullptr;
}

// The control that shows `text`, or is named so for screen readers.
template <typename T>
T* Named(QWidget& dialog, const QString& text)
{
    for (T* control : dialog.findChildren<T*>())
        if (control->text() == text || control->accessibleName() == text)
            return control;
    return nullptr;
}

// Set to true to stop looking for the window (when none was expected to open).
using StopLooking = std::shared_ptr<bool>;

// Runs `answer` on the next window of type T that `find` returns, looking
// every 10 ms for up to 5 s.
template <typename T>
StopLooking AnswerNext(QWidget* (*find)(), std::function<void(T&)> answer, StopLooking stop = {}, int triesLeft = 500)
{
    if (!stop)
        stop = std::make_shared<bool>(false);
    QTimer::singleShot(triesLeft == 500 ? 0 : 10, [find, answer = std::move(answer), stop, triesLeft] {
        if (*stop)
            return;
        if (auto* window = qobject_cast<T*>(find()))
            answer(*window);
        else if (triesLeft > 0)
            AnswerNext<T>(find, answer, stop, triesLeft - 1);
    });
    return stop;
}

// The next modal message box, once it is shown.
inline StopLooking AnswerNextMessageBox(std::function<void(QMessageBox&)> answer)
{
    return AnswerNext<QMessageBox>(&QApplication::activeModalWidget, std::move(answer));
}

// The next popup menu, once it is shown.
inline StopLooking AnswerNextMenu(std::function<void(QMenu&)> answer)
{
    return AnswerNext<QMenu>(&QApplication::activePopupWidget, std::move(answer));
}
