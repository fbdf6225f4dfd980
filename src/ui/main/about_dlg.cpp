#include "ui/main/about_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_state.h"
#include "app/product_version.h"
#include "ui/main/ui_images.h"
#include "ui/main/ui_text.h"

namespace {

// The dialog's control ids; widgets are named "c<id>".
constexpr int kOkId = 1;
constexpr int kIconId = 128;
constexpr int kVersionId = 1039;
constexpr int kCopyrightId = 1040;

constexpr int kIconPixels = 32;
const char* const kCopyrightNotice = "Copyright (C) 2026 Tavrin developers";

QLabel* NewLabel(int id, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("c%1").arg(id));
    return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(TavrinText("IDS_ABOUT", u"About"));

    // The icon label has no text; the program icon is drawn at 32 by 32 pixels.
    QLabel* icon = NewLabel(kIconId, QString(), this);
    icon->setPixmap(ProgramIcon().pixmap(kIconPixels, kIconPixels));
    // The title comes from ProductTitle and the version from kProductVersionText, joined into
    // "<title> Ver: <version>, nonWCAP".
    QLabel* version = NewLabel(
        kVersionId,
        QStringLiteral("%1 Ver: %2, nonWCAP").arg(FromU16(ProductTitle()), QString::fromLatin1(kProductVersionText)),
        this);
    // A trailing line break is added to the notice, which leaves an empty line under it.
    QLabel* copyright = NewLabel(kCopyrightId, QString::fromLatin1(kCopyrightNotice) + QLatin1Char('\n'), this);

    auto* ok = new QPushButton(TavrinText("IDS_OK", u"OK"), this);
    ok->setObjectName(QStringLiteral("c%1").arg(kOkId));
    // OK is the default button, so Enter closes the box.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(version);
    texts->addWidget(copyright);
    auto* body = new QHBoxLayout;
    // The icon and OK keep their size and sit at the top; only the text column stretches.
    body->addWidget(icon, 0, Qt::AlignTop);
    body->addLayout(texts, 1);
    body->addWidget(ok, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
}
