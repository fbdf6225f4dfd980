#pragma once
// The main window's warning when a device shows another HTTPS key than the one pinned at its
// first contact: the request was refused, and the user learns why and what to do about it,
// once per device while the window is open.

#include <QObject>

#include <cstdint>
#include <set>
#include <string>

class QWidget;

class KeyChangeWarnings : public QObject {
    Q_OBJECT
public:
    // Listens from now on; the warnings are shown over window.
    explicit KeyChangeWarnings(QWidget& window);
    ~KeyChangeWarnings() override;

    // The window closes: no further warning.
    void StopListening();

private:
    void Show(const std::string& host, uint16_t port);

    QWidget& m_window;
    bool m_listening = true;
    std::set<std::string> m_shown;
};
