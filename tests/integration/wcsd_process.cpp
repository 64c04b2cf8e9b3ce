#include "wcsd_process.h"

#include <fcntl.h>
#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "host/core/class_registry.h"
#include "host/core/registry.h"
#include "support/test_env.h"

extern char** environ;

namespace wcstest {
namespace {

constexpr char kFakeClassId[] = "{0C0FFEE0-1234-4321-8000-000000000001}";
std::atomic<int> g_processCounter{0};

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Spawns binary with stdout to a pipe (read end returned) and stderr to errFile.
pid_t Spawn(const std::string& binary, const std::vector<std::string>& args, const std::filesystem::path& errFile,
            int* stdoutRead) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argvText{binary};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argvText) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start " + binary);
    }
    *stdoutRead = pipeFds[0];
    return pid;
}

// Waits for the child up to timeout; its exit code, 128 + signal, or -1 when still running.
int WaitFor(pid_t pid, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() >= end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Reads from fd until it closes or timeout passes; stopAtNewline ends after the first line.
std::string ReadOutput(int fd, std::chrono::milliseconds timeout, bool stopAtNewline) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (stopAtNewline && text.find('\n') != std::string::npos) break;
        pollfd poller{fd, POLLIN, 0};
        int ready = poll(&poller, 1, 100);
        if (ready < 0) break;
        if (ready == 0) continue;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace

std::filesystem::path WriteConfig(const std::filesystem::path& folder, const nlohmann::json& config) {
    auto file = folder / "wcsd.json";
    std::ofstream(file) << config.dump(2);
    return file;
}

std::filesystem::path FakeExtensionRegistry(const std::filesystem::path& folder) {
    auto file = folder / "fake-registry.json";
    SetRegistryPath(file);
    const std::string root(kClassesRoot);
    RegistrySetValue(root + "\\tolvCarto.WCSServer\\CLSID", "", kFakeClassId);
    RegistrySetValue(root + "\\tolvCarto.WCSImageServer\\CLSID", "", kFakeClassId);
    RegistrySetValue(root + "\\CLSID\\" + kFakeClassId + "\\InprocServer32", "", WCSD_FAKE_EXTENSION);
    SetRegistryPath({});
    return file;
}

void MakeGeoTiff(const std::filesystem::path& file, int epsg, int width, int height) {
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    GDALDatasetH dataset = GDALCreate(driver, file.c_str(), width, height, 1, GDT_Byte, nullptr);
    double transform[6] = {10.0, 0.5, 0.0, 50.0, 0.0, -0.5};
    GDALSetGeoTransform(dataset, transform);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, epsg);
    char* wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    GDALSetProjection(dataset, wkt);
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[static_cast<std::size_t>(y * width + x)] = static_cast<unsigned char>(x + y);
    if (GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Write, 0, 0, width, height, pixels.data(), width, height,
                     GDT_Byte, 0, 0) != CE_None)
        throw std::runtime_error("cannot write " + file.string());
    GDALClose(dataset);
}

RunResult RunWcsd(const std::vector<std::string>& args, std::chrono::seconds timeout) {
    return RunWcsdBinary(WCSD_BINARY, args, timeout);
}

RunResult RunWcsdBinary(const std::filesystem::path& binary, const std::vector<std::string>& args,
                        std::chrono::seconds timeout) {
    auto errFile = ProcessTempDir() / ("run-" + std::to_string(g_processCounter++) + ".err");
    int out = -1;
    pid_t pid = Spawn(binary.string(), args, errFile, &out);
    RunResult result;
    result.out = ReadOutput(out, timeout, false);
    close(out);
    result.exitCode = WaitFor(pid, std::chrono::seconds(10));
    if (result.exitCode == -1) {
        kill(pid, SIGKILL);
        WaitFor(pid, std::chrono::seconds(10));
    }
    result.err = ReadFile(errFile);
    return result;
}

WcsdProcess::WcsdProcess(const std::vector<std::string>& args)
    : m_stderrFile(ProcessTempDir() / ("wcsd-" + std::to_string(g_processCounter++) + ".err")) {
    int out = -1;
    m_pid = Spawn(WCSD_BINARY, args, m_stderrFile, &out);
    m_firstLine = ReadOutput(out, std::chrono::seconds(60), true);
    close(out);
    static const std::regex listening(R"(^listening on http://127\.0\.0\.1:([0-9]+)/\n)");
    std::smatch match;
    if (std::regex_search(m_firstLine, match, listening)) m_port = std::stoi(match[1].str());
}

WcsdProcess::~WcsdProcess() {
    if (m_pid > 0) Terminate(std::chrono::seconds(30));
}

std::unique_ptr<httplib::Client> WcsdProcess::Client() const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", m_port);
    client->set_connection_timeout(5, 0);
    client->set_read_timeout(30, 0);
    client->set_write_timeout(30, 0);
    return client;
}

int WcsdProcess::Terminate(std::chrono::seconds timeout) {
    if (m_pid <= 0) return -1;
    kill(m_pid, SIGTERM);
    int code = WaitFor(m_pid, timeout);
    if (code == -1) {
        kill(m_pid, SIGKILL);
        WaitFor(m_pid, std::chrono::seconds(10));
    }
    m_pid = -1;
    return code;
}

std::string WcsdProcess::Stderr() const { return ReadFile(m_stderrFile); }

}  // namespace wcstest
