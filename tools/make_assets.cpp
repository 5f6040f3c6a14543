// placeholder until the generator lands
#include <filesystem>
#include <fstream>
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::filesystem::path dir(argv[1]);
    std::filesystem::create_directories(dir / "maps");
    std::ofstream(dir / "testobj.msh") << "";
    for (const char* n : {"fur01", "fur02", "fur03", "fur04", "fur05", "fur06", "torus"})
        std::ofstream(dir / "maps" / (std::string(n) + ".bmp")) << "";
    return 0;
}
