/*
 * Bridges the core's UTF-16 language table and Qt. Lookups return std::u16string, which becomes
 * QString with CR LF line ends turned into LF. The raw lookup is also handed unchanged to code
 * that has no Qt. One setter writes a text into whichever of four widget kinds it is given.
 */
#include "ui/main/ui_text.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "app/language_text.h"

QString FromU16(const std::u16string& text)
{
    // QString and std::u16string both hold UTF-16 code units, so the units are copied one for one;
    // size() counts units, not characters.
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string ToU16(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

QString UiText(std::string_view section, std::string_view key, std::u16string_view englishDefault)
{
    QString text = FromU16(LanguageText(section, key, englishDefault));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QString TavrinText(std::string_view key, std::u16string_view englishDefault)
{
    return UiText("TAVRIN", key, englishDefault);
}

TextLookup UiTextLookup()
{
    // The lambda returns the table's u16string as it is, without the CR LF change that UiText
    // makes.
    return [](std::string_view section, std::string_view key, std::u16string_view englishDefault) {
        return LanguageText(section, key, englishDefault);
    };
}

void SetWidgetText(QWidget* control, const QString& text)
{
    // A widget of any other kind is left unchanged. Only labels get the CR LF replacement here.
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(text);
}
