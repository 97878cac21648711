// The real program as the probes start it: the source and build folders, a
// home whose machine file is the shipped template with the remote interface
// on, and remote values written the way another program writes them.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

inline std::string SourceDir()
{
    const QByteArray s = qgetenv("KORVANT_SOURCE_DIR");
    return s.isEmpty() ? KORVANT_SOURCE_DIR_DEFAULT : s.toStdString();
}

inline std::string BuildDir()
{
    const QByteArray s = qgetenv("KORVANT_BUILD_DIR");
    return s.isEmpty() ? KORVANT_BUILD_DIR_DEFAULT : s.toStdString();
}

// korvant.ini's main group; the program replaces the file whole, so a read
// sees one version or the other.
inline std::map<std::string, std::string> IniValues(const std::string& home)
{
    std::map<std::string, std::string> out;
    std::ifstream in(home + "/korvant.ini");
    std::string line;
    bool main = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            main = line == "[Korvant]";
            continue;
        }
        const size_t eq = line.find('=');
        if (main && eq != std::string::npos)
            out.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return out;
}

// The value of `name` in korvant.ini's main group, empty when absent.
inline std::string IniValue(const std::string& home, const std::string& name)
{
    const std::map<std::string, std::string> values = IniValues(home);
    const auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
}

inline bool SetValue(const std::string& home, const std::string& name, const std::string& value)
{
    const std::string set = SourceDir() + "/scripts/korvant-set";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("KORVANT_HOME", home.c_str(), 1);
        execl(set.c_str(), set.c_str(), name.c_str(), value.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The machine file of a probe's home: the shipped template, with the remote
// interface on and the live status exported every `statusMs` milliseconds.
inline bool WriteMachineFile(const std::string& home, const char* statusMs)
{
    QFile in(QString::fromStdString(SourceDir() + "/data/korvant.KTI"));
    QFile out(QString::fromStdString(home + "/korvant.KVI"));
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    const std::map<QByteArray, QByteArray> set = {{"REGCONTROL", "1"}, {"POSTOREGISTRY", statusMs}};
    std::map<QByteArray, bool> done;
    while (!in.atEnd()) {
        QByteArray line = in.readLine();
        const int eq = line.indexOf('=');
        const QByteArray key = eq > 0 ? line.left(eq) : QByteArray();
        const auto it = set.find(key);
        if (it != set.end()) {
            line = key + '=' + it->second + '\n';
            done[key] = true;
        }
        out.write(line);
    }
    for (const auto& [k, v] : set)
        if (!done[k])
            out.write(k + '=' + v + '\n');
    return true;
}
