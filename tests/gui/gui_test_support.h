#pragma once
// Helpers for driving dialogs in the widget tests: finding controls by their id and acting on a
// modal dialog once its event loop runs.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

template <typename Widget> Widget* Control(const QWidget* parent, int id)
{
    return parent->findChild<Widget*>(QStringLiteral("c%1").arg(id));
}

// Calls act with the modal dialog as soon as one is open. Gives up after about five seconds, so
// a dialog that never opens fails the test through its own checks instead of hanging.
inline void WhenModalOpens(std::function<void(QWidget*)> act)
{
    constexpr int kPollMs = 10;
    constexpr int kMaxPolls = 500;
    auto* timer = new QTimer;
    auto polls = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, polls, act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr && ++*polls < kMaxPolls)
            return;
        timer->stop();
        timer->deleteLater();
        if (modal != nullptr)
            act(modal);
    });
    timer->start(kPollMs);
}
