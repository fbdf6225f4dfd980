/*
 * Sets the whole application's layout direction from the chosen language, and pins single controls
 * to left-to-right in every language.
 */
#include "ui/main/text_direction.h"

#include <QApplication>
#include <QWidget>

#include "app/app_state.h"
#include "app/multi_lang_string.h"

void ApplyLanguageDirection()
{
    QApplication::setLayoutDirection(WritesRightToLeft(LanguageCode()) ? Qt::RightToLeft : Qt::LeftToRight);
}

void KeepLeftToRight(QWidget* control)
{
    control->setLayoutDirection(Qt::LeftToRight);
}
