/*
 * Runs a WindowMessageEndpoint from the Qt event loop. One QSocketNotifier watches the listening
 * descriptor and one watches each connection; the endpoint announces connections through the
 * watcher callback, and each notifier activation calls back into the endpoint, which hands every
 * decoded message to OnMessage to become a signal. Start must come before any message arrives, and
 * Stop retires the listening notifier before the endpoint closes its descriptors.
 */
#include "qtmsg/window_message_listener.h"

#include <QSocketNotifier>

#include "app/window_message_codes.h"

WindowMessageListener::WindowMessageListener(QObject* parent)
    : QObject(parent),
      m_endpoint([this](uint32_t code, const std::u16string& senderTitle, const std::vector<uint8_t>& payload) {
          OnMessage(code, senderTitle, payload);
      })
{
    // Set before any Start, so every connection the endpoint accepts gets a notifier.
    m_endpoint.SetConnectionWatcher([this](int fd, bool opened) { OnConnection(fd, opened); });
}

WindowMessageListener::~WindowMessageListener()
{
    Stop();
}

bool WindowMessageListener::Start(const std::u16string& title)
{
    // A second Start first ends the earlier listening, so only one title is served at a time.
    Stop();
    if (!m_endpoint.Listen(title)) {
        return false;
    }
    // Parented to this object, so the notifier also goes when the listener is destroyed.
    m_listenNotifier = new QSocketNotifier(m_endpoint.ListenFd(), QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, [this] { m_endpoint.OnListenReadable(); });
    return true;
}

void WindowMessageListener::Stop()
{
    // Notifiers go before their descriptors are closed, so none watches a closed or reused one.
    if (m_listenNotifier != nullptr) {
        Retire(m_listenNotifier);
        m_listenNotifier = nullptr;
    }
    m_endpoint.Stop();
}

void WindowMessageListener::OnMessage(uint32_t code, const std::u16string& senderTitle,
                                      const std::vector<uint8_t>& payload)
{
    switch (code) {
    case kCloseRequestMessage:
        // A payload CloseRequestParam cannot read gives no value and no signal.
        if (const auto param = CloseRequestParam(payload)) {
            emit closeRequested(*param);
        }
        return;
    case kRaiseWindowMessage:
        emit raiseRequested();
        return;
    case kCloseWindowMessage:
        emit closeWindowRequested();
        return;
    default:
        // DeliveringPeerPid is read while the endpoint is still delivering this message.
        emit messageReceived(
            code, QString::fromStdU16String(senderTitle),
            QByteArray(reinterpret_cast<const char*>(payload.data()), static_cast<qsizetype>(payload.size())),
            m_endpoint.DeliveringPeerPid());
    }
}

void WindowMessageListener::OnConnection(int fd, bool opened)
{
    if (opened) {
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, fd] { m_endpoint.OnConnectionReadable(fd); });
        // The map entry for this descriptor is what the closing branch below finds.
        m_connectionNotifiers[fd] = notifier;
        return;
    }
    // A close for a descriptor without a notifier is ignored.
    const auto found = m_connectionNotifiers.find(fd);
    if (found != m_connectionNotifiers.end()) {
        Retire(found->second);
        m_connectionNotifiers.erase(found);
    }
}

// The notifier may be the one whose signal is running, so it is deleted later; disabled now, it
// stops watching at once.
void WindowMessageListener::Retire(QSocketNotifier* notifier)
{
    notifier->setEnabled(false);
    notifier->deleteLater();
}
