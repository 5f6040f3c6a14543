// A model imported by the built velunda-tool and viewed by the built viewer,
// as a user would: `velunda-tool import MODEL DIR && cd DIR && velunda`. At
// the start view the model covers the window's centre with fur colours
// (the default colour map's warm browns), not the blue background.
#include "app_fixture.h"

#include <cstdlib>
#include <string>

namespace apptest {
namespace {

class ImportedModel : public ViewerApp {};

TEST_F(ImportedModel, ShowsInFurAtTheStartView) {
    const std::string command = std::string("'" VELUNDA_TOOL "' import '" VELUNDA_ASSIMP_MODELS
                                            "/OBJ/WusonOBJ.obj' '") + assets.path + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(launch());
    // The 9 x 9 pixels around the centre: each one brown (red above green
    // above blue, as every texel of the colour map is), none near the
    // background's (51, 128, 255).
    const int cx = picture.width / 2, cy = picture.height / 2;
    int fur = 0;
    for (int y = cy - 4; y <= cy + 4; ++y)
        for (int x = cx - 4; x <= cx + 4; ++x) {
            const unsigned char* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
            fur += p[0] > p[1] && p[1] > p[2];
        }
    if (fur < 81) appdriver::saveImage(picture, "ImportedModelShowsInFur");
    EXPECT_EQ(fur, 81) << "pixels of fur colour around the centre";
}

}  // namespace
}  // namespace apptest
