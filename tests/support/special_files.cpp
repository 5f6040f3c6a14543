// The FIFOs and devices of special_files.h, and the timed read on them.
#include "special_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace testsupport {

SpecialFiles::SpecialFiles(const std::string& folder, const std::string& extension,
                           const std::vector<unsigned char>& contents) {
    const std::string idle = folder + "/idle" + extension, fed = folder + "/fed" + extension;
    if (mkfifo(idle.c_str(), 0600) != 0 || mkfifo(fed.c_str(), 0600) != 0) {
        throw std::runtime_error("cannot make a FIFO in " + folder);
    }
    // Opening for both reading and writing does not wait for a reader on Linux. With O_NONBLOCK,
    // contents larger than the pipe can hold give a short or failed write, and so the exception
    // below, instead of a hang.
    writer = open(fed.c_str(), O_RDWR | O_NONBLOCK);  // a writer that never closes
    if (writer < 0 || write(writer, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) {
        // The destructor does not run when the constructor throws.
        if (writer >= 0) close(writer);
        throw std::runtime_error("cannot feed the FIFO " + fed);
    }
    files = {
        {"a FIFO with no writer", idle, S_IFIFO},
        {"a FIFO whose writer holds a whole file", fed, S_IFIFO},
        {"/dev/zero, which never ends", "/dev/zero", S_IFCHR},
        {"/dev/null, which is empty", "/dev/null", S_IFCHR},
    };
}

SpecialFiles::~SpecialFiles() {
    if (writer >= 0) close(writer);
}

bool endsWithinFiveSeconds(const std::string& path, const std::function<void()>& read) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread reader([&] {
        read();
        done.set_value();
    });
    const bool inTime = finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!inTime) {
        // This open succeeds only if something has the FIFO open or is waiting to open it for
        // reading. It releases a reader blocked in open, and the close then gives the idle FIFO's
        // reader an end of file.
        const int unblock = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (unblock >= 0) close(unblock);
    }
    // The thread uses done and read by reference, so it must finish before this returns.
    reader.join();
    return inTime;
}

}  // namespace testsupport
