// Bytes the manifest writer writes for the sample tree of its tests: the chess manifest
// and the version index. The readers' tests read the same bytes back.
#pragma once

namespace testing_support {

inline constexpr char kChessManifest[] =
    "{\"FileList\":[\r\n"
    "\t{\r\n"
    "\t\t\t\"FileName\":\"main.lua\",\r\n"
    "\t\t\t\"FileMD5\":\"900150983CD24FB0D6963F7D28E17F72\",\r\n"
    "\t\t\t\"Length\":3,\r\n"
    "\t\t\t\"LocalPath\":\"app/games/chess/\",\r\n"
    "\t\t\t\"URL\":\"default/upd/app/games/chess/main.lua\"\r\n"
    "\t}\r\n"
    ",\t{\r\n"
    "\t\t\t\"FileName\":\"empty.dat\",\r\n"
    "\t\t\t\"FileMD5\":\"D41D8CD98F00B204E9800998ECF8427E\",\r\n"
    "\t\t\t\"Length\":0,\r\n"
    "\t\t\t\"LocalPath\":\"app/games/chess/\",\r\n"
    "\t\t\t\"URL\":\"default/upd/app/games/chess/empty.dat\"\r\n"
    "\t}\r\n"
    "]}";

inline constexpr char kSampleVersionIndex[] =
    "[VersionInfo]\r\n"
    "KindID_1=chess\r\n"
    "MD5_1=32C69FCD454D713DCD0B3521E913ED2C\r\n"
    "KindID_2=cards\r\n"
    "MD5_2=607FDCC2669FA4B3F78C39809AAEED44\r\n"
    "KindID_3=0\r\n"
    "MD5_3=548A3662CF462B51AD5F251175F73474\r\n"
    "Count=3";

}  // namespace testing_support
