#pragma once
// The scanner's application object. Building it does what runs before the entry function
// elsewhere (the first-start copy and the product title); InitInstance does everything else,
// from the single-instance test to the release after the main window has closed.

#include <memory>

class CTavrinDlg;
class InstanceLock;
class WindowMessageListener;

class CTavrinApp {
public:
    CTavrinApp();
    ~CTavrinApp();
    CTavrinApp(const CTavrinApp&) = delete;
    CTavrinApp& operator=(const CTavrinApp&) = delete;

    // The process's exit status: 0 when the main window ran and closed, and when another
    // scanner of the same title runs (that one is asked to come to the front and this one ends
    // without a window); 2 when there is no display to open a window on.
    int InitInstance(int argc, char** argv);

private:
    // False when another scanner of the same title holds the lock.
    bool TakeInstanceLock();
    void MakeListFont();
    void RunMainDialog();
    void StartListener(CTavrinDlg& dialog);
    void Release();

    std::unique_ptr<InstanceLock> m_instanceLock;
    std::unique_ptr<WindowMessageListener> m_listener;
};
