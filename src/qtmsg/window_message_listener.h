#pragma once
// The main window's end of the window messages: the endpoint under the window's title, run by
// Qt socket notifiers, with the messages the scanner acts on turned into signals. Connect to
// the signals with queued connections when the receiver may open dialogs or close the window,
// so that it never runs inside the notifier.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/window_message_endpoint.h"

class QSocketNotifier;

class WindowMessageListener : public QObject {
    Q_OBJECT
public:
    explicit WindowMessageListener(QObject* parent = nullptr);
    ~WindowMessageListener() override;

    // False when another window of the title listens already or there is no private runtime
    // folder; the window then simply gets no messages.
    bool Start(const std::u16string& title);
    void Stop();
    bool listening() const { return m_endpoint.listening(); }

signals:
    // The close request 0x501 with its first parameter; one with a malformed payload is ignored.
    void closeRequested(int param);
    void raiseRequested();
    void closeWindowRequested();
    // Every other message, such as the maintenance tool's reports and results, payload as sent;
    // senderPid is the sending process as the kernel knows it.
    void messageReceived(quint32 code, const QString& senderTitle, const QByteArray& payload, qint64 senderPid);

private:
    void OnMessage(uint32_t code, const std::u16string& senderTitle, const std::vector<uint8_t>& payload);
    void OnConnection(int fd, bool opened);
    static void Retire(QSocketNotifier* notifier);

    WindowMessageEndpoint m_endpoint;
    QSocketNotifier* m_listenNotifier = nullptr;
    std::map<int, QSocketNotifier*> m_connectionNotifiers;
};
