// Runs the widget tests inside a QApplication on the offscreen platform, with the data folder
// pointed at a fresh temporary folder that is removed at the end.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    // Also when started by hand or for test discovery, outside CTest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    std::string folder = (std::filesystem::temp_directory_path() / "tavrin_gui_XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr)
        return 1;
    setenv("TAVRIN_DATA_DIR", (folder + "/").c_str(), 1);

    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
