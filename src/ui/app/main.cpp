// tavrin: the scanner.
#include "ui/app/scanner_information.h"
#include "ui/app/tavrin_app.h"

int main(int argc, char** argv)
{
    // Information options are answered here, before the application object is built.
    if (const std::optional<int> answered = AnswerInformationRequest(argc, argv)) {
        return *answered;
    }
    return CTavrinApp().InitInstance(argc, argv);
}
