// tavrin: the scanner.
#include "ui/app/tavrin_app.h"

int main(int argc, char** argv)
{
    return CTavrinApp().InitInstance(argc, argv);
}
