// The mount table read as drives: which mounts a user is offered, their kind,
// their row text, and how escapes, stacked mounts and bind mounts are taken.
#include "volumes/VolumeRules.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace marv {
namespace {

// Lines as a Debian 12 desktop shows them, with the pseudo file systems that
// must stay out of the list among them.
constexpr std::string_view kDebianDesktop = R"(22 28 0:20 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw
23 28 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw
24 28 0:5 / /dev rw,nosuid,relatime shared:2 - devtmpfs udev rw,size=8105432k,nr_inodes=2026358,mode=755,inode64
25 24 0:22 / /dev/pts rw,nosuid,noexec,relatime shared:3 - devpts devpts rw,gid=5,mode=620,ptmxmode=000
26 28 0:23 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,size=1627508k,mode=755,inode64
28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro
29 22 0:6 / /sys/kernel/security rw,nosuid,nodev,noexec,relatime shared:8 - securityfs securityfs rw
30 24 0:25 / /dev/shm rw,nosuid,nodev shared:4 - tmpfs tmpfs rw,inode64
31 26 0:26 / /run/lock rw,nosuid,nodev,noexec,relatime shared:6 - tmpfs tmpfs rw,size=5120k,inode64
32 22 0:27 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 rw,nsdelegate,memory_recursiveprot
33 22 0:28 / /sys/fs/pstore rw,nosuid,nodev,noexec,relatime shared:10 - pstore pstore rw
34 22 0:29 / /sys/fs/bpf rw,nosuid,nodev,noexec,relatime shared:11 - bpf bpf rw,mode=700
35 23 0:30 / /proc/sys/fs/binfmt_misc rw,relatime shared:13 - autofs systemd-1 rw,fd=29,pgrp=1,timeout=0,minproto=5,maxproto=5,direct,pipe_ino=17614
36 24 0:31 / /dev/hugepages rw,relatime shared:14 - hugetlbfs hugetlbfs rw,pagesize=2M
37 24 0:19 / /dev/mqueue rw,nosuid,nodev,noexec,relatime shared:15 - mqueue mqueue rw
38 22 0:7 / /sys/kernel/debug rw,nosuid,nodev,noexec,relatime shared:16 - debugfs debugfs rw
39 22 0:12 / /sys/kernel/tracing rw,nosuid,nodev,noexec,relatime shared:17 - tracefs tracefs rw
40 22 0:32 / /sys/fs/fuse/connections rw,nosuid,nodev,noexec,relatime shared:18 - fusectl fusectl rw
41 22 0:33 / /sys/kernel/config rw,nosuid,nodev,noexec,relatime shared:19 - configfs configfs rw
60 28 8:1 / /boot/efi rw,relatime shared:31 - vfat /dev/sda1 rw,fmask=0077,dmask=0077,codepage=437,iocharset=ascii,shortname=mixed,utf8,errors=remount-ro
62 28 8:3 / /home rw,relatime shared:33 - ext4 /dev/sda3 rw
64 28 0:35 / /tmp rw,nosuid,nodev shared:35 - tmpfs tmpfs rw,size=8141960k,inode64
90 35 0:37 / /proc/sys/fs/binfmt_misc rw,nosuid,nodev,noexec,relatime shared:47 - binfmt_misc binfmt_misc rw
95 28 0:42 / /mnt/nas rw,relatime shared:50 - nfs4 NAS.example.lan:/export/Media rw,vers=4.2,rsize=1048576,wsize=1048576,namlen=255,hard,proto=tcp,timeo=600,retrans=2,sec=sys,clientaddr=192.168.1.20,local_lock=none,addr=192.168.1.10
97 28 0:43 / /mnt/win rw,relatime shared:52 - cifs //FileServer/Public rw,vers=3.1.1,cache=strict,username=ann,uid=1000,noforceuid,gid=1000,noforcegid,addr=192.168.1.11,file_mode=0755,dir_mode=0755,soft,nounix,serverino,mapposix,rsize=4194304,wsize=4194304,bsize=1048576,echo_interval=60,actimeo=1,closetimeo=1
98 28 0:46 / /mnt/box rw,nosuid,nodev,relatime shared:53 - fuse.sshfs ann@Box.lan:/srv/Files rw,user_id=1000,group_id=1000
99 26 0:44 / /run/user/1000 rw,nosuid,nodev,relatime shared:54 - tmpfs tmpfs rw,size=1627504k,nr_inodes=406876,mode=700,uid=1000,gid=1000,inode64
101 99 0:45 / /run/user/1000/gvfs rw,nosuid,nodev,relatime shared:56 - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000,group_id=1000
103 28 11:0 / /media/cdrom0 ro,nosuid,nodev,relatime shared:58 - iso9660 /dev/sr0 ro,norock,check=r,map=n,blocksize=2048,iocharset=utf8
105 28 8:17 / /media/ann/USB\040STICK rw,nosuid,nodev,relatime shared:60 - vfat /dev/sdb1 rw,uid=1000,gid=1000,fmask=0022,dmask=0022,codepage=437,iocharset=ascii,shortname=mixed,showexec,utf8,flush,errors=remount-ro,uhelper=udisks2
107 28 8:3 /ann/shared /srv/shared ro,relatime shared:33 - ext4 /dev/sda3 rw
109 28 7:1 / /snap/core22/1380 ro,nodev,relatime shared:62 - squashfs /dev/loop1 ro,errors=continue,threads=single
111 28 8:33 / /data rw,relatime shared:64 - ext4 /dev/sdc1 rw
113 28 8:49 / /mnt/old rw,relatime shared:66 - ext4 /dev/sdd1 ro
)";

// The part of a Volume that the table tests compare. The tables fill it by position, so the order
// of the fields matters; fsType, source, deviceId and label are checked one by one in the tests
// that care about them.
struct ExpectedVolume {
    std::string mountPoint;
    VolumeKind kind;
    // The form depends on the kind. Fixed, Ram and Optical rows give the mount point and the label
    // in brackets, which stay when the label is empty, as in "/home []". Removable rows give the
    // mount point alone, and Network rows add a colon and the lower-cased source, as in "/mnt/win:
    // //fileserver/public".
    std::string rowText;
    // True when "ro" stands in the mount options or in the super options: /mnt/old is mounted rw
    // over a super block that is ro and counts as read-only. The option must match whole, so
    // errors=remount-ro leaves a volume writable.
    bool readOnly;
};

// Answers from fixed tables instead of real devices, so the volume lists come out the same on
// every machine. The tables are static, which lets the lambdas use them without a capture and
// after this function has returned.
VolumeProbe fakeProbe()
{
    // Keyed by the source as the mount table spells it. The removable /dev/sdb1 and /dev/sdc1 have
    // labels on purpose: their rows must not show them. /dev/sda3 has none, which gives "/home
    // []".
    static const std::map<std::string, std::string> labels = {
        { "/dev/sda2", "Debian" },  { "/dev/sda1", "EFI" },          { "/dev/sr0", "Debian 12.5.0 amd64 1" },
        { "/dev/sdb1", "USB STICK" }, { "/dev/sdc1", "Backup" }, { "/dev/sdd1", "Old Disk" },
    };
    // The disk /dev/sdc1 is mounted at /data, so only this set can make it Removable, while
    // /dev/sdb1 also lies below /media. /dev/sr0 is here to show that iso9660 still makes it
    // Optical.
    static const std::set<std::string> removable = { "/dev/sdb1", "/dev/sdc1", "/dev/sr0" };
    VolumeProbe probe;
    probe.isRemovable = [](const std::string& source) { return removable.count(source) > 0; };
    probe.labelOf = [](const std::string& source) {
        const auto it = labels.find(source);
        // A device without an entry answers with an empty label, not an error.
        return it == labels.end() ? std::string() : it->second;
    };
    // No table given to volumesOf in these tests holds a fuseblk mount, the type whose case rule
    // depends on this answer, so an empty one will do. The case rule tests bring probes of their
    // own.
    probe.blockFsType = [](const std::string&, const std::string&) { return std::string(); };
    return probe;
}

// Compares position by position, so the order of the list is tested along with its content.
void expectVolumes(const std::vector<Volume>& volumes, const std::vector<ExpectedVolume>& expected)
{
    // Guards the indexing below, since a shorter list would be read past its end. A failure leaves
    // only this helper; the calling test goes on, which lets a loop over cases report the later
    // ones too.
    ASSERT_EQ(volumes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // All volumes fail on the same few lines below, so the trace has to say which one it was.
        SCOPED_TRACE("volume " + std::to_string(i) + " " + expected[i].mountPoint);
        EXPECT_EQ(volumes[i].mountPoint, expected[i].mountPoint);
        EXPECT_EQ(volumes[i].kind, expected[i].kind);
        EXPECT_EQ(volumes[i].rowText, expected[i].rowText);
        EXPECT_EQ(volumes[i].readOnly, expected[i].readOnly);
    }
}

// The expected rows stand in mount-point order, not table order: /data is one of the last lines of
// the text and the third row here. Being tmpfs decides nothing alone, since /dev/shm and /tmp stay
// while /run/lock goes, and /dev/shm stays although it lies below a pseudo file system.
TEST(VolumesFromMountInfo, DebianDesktopGivesTheDrivesAUserWouldPick)
{
    // Left out: the pseudo file systems, /run and below, the snap image, and
    // the read-only bind of /home's file system at /srv/shared.
    expectVolumes(volumesOf(parseMountEntries(kDebianDesktop), fakeProbe()),
                  {
                      { "/", VolumeKind::Fixed, "/ [debian]", false },
                      { "/boot/efi", VolumeKind::Fixed, "/boot/efi [efi]", false },
                      // A removable disk shows its mount point alone, not its label.
                      { "/data", VolumeKind::Removable, "/data", false },
                      { "/dev/shm", VolumeKind::Ram, "/dev/shm []", false },
                      { "/home", VolumeKind::Fixed, "/home []", false },
                      { "/media/ann/USB STICK", VolumeKind::Removable, "/media/ann/USB STICK", false },
                      // The medium's kind comes before the drive's removable flag.
                      { "/media/cdrom0", VolumeKind::Optical, "/media/cdrom0 [debian 12.5.0 amd64 1]", true },
                      { "/mnt/box", VolumeKind::Network, "/mnt/box: ann@box.lan:/srv/files", false },
                      { "/mnt/nas", VolumeKind::Network, "/mnt/nas: nas.example.lan:/export/media", false },
                      { "/mnt/old", VolumeKind::Fixed, "/mnt/old [old disk]", true },
                      { "/mnt/win", VolumeKind::Network, "/mnt/win: //fileserver/public", false },
                      { "/tmp", VolumeKind::Ram, "/tmp []", false },
                  });
}

// Looks at fields that expectVolumes leaves out.
TEST(VolumesFromMountInfo, KeepsSourcesAndTypesDecoded)
{
    const std::vector<Volume> volumes = volumesOf(parseMountEntries(kDebianDesktop), fakeProbe());
    // The table has two vfat mounts, the EFI partition and the stick. Searching by type and ruling
    // out the first finds the stick without relying on its decoded mount point or its place in the
    // list.
    const auto usb = std::find_if(volumes.begin(), volumes.end(),
                                  [](const Volume& v) { return v.fsType == "vfat" && v.mountPoint != "/boot/efi"; });
    // The lines below dereference the iterator, so the test has to stop here when nothing was
    // found.
    ASSERT_NE(usb, volumes.end());
    EXPECT_EQ(usb->source, "/dev/sdb1");
    EXPECT_EQ(usb->deviceId, "8:17");
    // fakeProbe would answer "USB STICK" for this source, so an empty label shows that no such
    // answer was taken over.
    EXPECT_EQ(usb->label, ""); // a removable medium is not read
}

// One mount table as text and the volumes it must give. The text is a view, which is sound here
// because each case points it at a string literal.
struct ParseCase {
    const char* name;
    std::string_view text;
    // Listed in the order volumesOf must return. A slash sorts before other characters: plain byte
    // order would put "/mnt/a-b" before "/mnt/a/b", as '-' is 0x2d and '/' is 0x2f, but the mounts
    // below /mnt/a have to follow it directly. Upper case comes first, so "/Mnt" precedes
    // "/mnt/a". An empty list means that no volume is offered.
    std::vector<ExpectedVolume> expected;
};

// Each text goes through the parser and volumesOf together, so a missing row can come from either.
// The malformed line "- ext4" ends before its source and is dropped, while "- tmpfs  rw" has two
// spaces around an empty source and is kept. The malformed-lines case must open with a good line,
// because a bad first line empties the whole result. Its last line has no newline and still
// counts.
TEST(VolumesFromMountInfo, EdgeCasesOfTheText)
{
    // In these ordinary literals "\\040" hands the parser a backslash and three digits, as the raw
    // string above does with a single backslash. When two lines share a device, the root field
    // decides: of 8:2 with root /projects and 8:2 with root /, only the second is listed, though
    // it comes later. When two lines share a mount point, the later one is listed.
    const ParseCase cases[] = {
        { "escapes for space, tab, newline and backslash",
          "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
          "2 1 0:50 / /mnt/a\\040b\\011c\\012d\\134e rw - tmpfs tmpfs rw\n",
          { { "/", VolumeKind::Fixed, "/ []", false },
            { "/mnt/a b\tc\nd\\e", VolumeKind::Ram, "/mnt/a b\tc\nd\\e []", false } } },
        { "several optional fields, and none",
          "1 0 8:1 / / rw shared:1 master:2 propagate_from:3 - ext4 /dev/sda1 rw\n"
          "2 1 8:2 / /home rw - ext4 /dev/sda2 rw\n",
          { { "/", VolumeKind::Fixed, "/ []", false }, { "/home", VolumeKind::Fixed, "/home []", false } } },
        { "read-only in the mount options or in the super options",
          "1 0 8:1 / / ro - ext4 /dev/sda1 rw\n"
          "2 1 8:2 / /home rw - ext4 /dev/sda2 ro,errors=remount-ro\n"
          "3 1 8:3 / /srv rw - ext4 /dev/sda3 rw,errors=remount-ro\n",
          { { "/", VolumeKind::Fixed, "/ []", true },
            { "/home", VolumeKind::Fixed, "/home []", true },
            { "/srv", VolumeKind::Fixed, "/srv []", false } } },
        { "a mount over another on the same point hides it",
          "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
          "2 1 0:23 / /dev/shm rw - tmpfs tmpfs rw,size=100k\n"
          "3 2 8:5 / /dev/shm rw - ext4 /dev/sda5 rw\n",
          { { "/", VolumeKind::Fixed, "/ []", false }, { "/dev/shm", VolumeKind::Fixed, "/dev/shm []", false } } },
        { "a bind mounted before its whole tree is listed at the whole tree",
          "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
          "2 1 8:2 /projects /mnt/projects rw - ext4 /dev/sda2 rw\n"
          "3 1 8:2 / /srv rw - ext4 /dev/sda2 rw\n",
          { { "/", VolumeKind::Fixed, "/ []", false }, { "/srv", VolumeKind::Fixed, "/srv []", false } } },
        { "a bind of a file system listed nowhere else stays",
          "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
          "2 1 8:2 /projects /mnt/projects ro - ext4 /dev/sda2 rw\n",
          { { "/", VolumeKind::Fixed, "/ []", false },
            { "/mnt/projects", VolumeKind::Fixed, "/mnt/projects []", true } } },
        { "a read-only RAM disk holds nothing to rename",
          "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
          "2 1 0:25 / /mnt/sandbox/python ro,nosuid - tmpfs model_tools ro,size=4k\n",
          { { "/", VolumeKind::Fixed, "/ []", false } } },
        { "malformed lines are skipped",
          "3 1 8:3 / /srv rw - ext4 /dev/sda3 rw\n"
          "garbage\n"
          "1 0 8:1 / / rw shared:1 ext4 /dev/sda1 rw\n"
          "2 0 8:2 / /home rw - ext4\n"
          "\n"
          "4 1 8:4 / /data\n"
          "5 1 8:5 / /mnt rw - ext4 /dev/sda5 rw",
          { { "/mnt", VolumeKind::Fixed, "/mnt []", false }, { "/srv", VolumeKind::Fixed, "/srv []", false } } },
        // The kernel's table opens with a mount; anything else is read as no table at all.
        { "a text that opens with no mount is no mount table",
          "garbage\n"
          "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n",
          {} },
        { "an empty text", "", {} },
        { "a mount without a source, and one whose type holds an escape",
          "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
          "2 1 0:50 / /mnt/empty rw - tmpfs  rw\n"
          "3 1 0:51 / /mnt/odd rw - fuse\\040x src rw\n",
          { { "/", VolumeKind::Fixed, "/ []", false },
            { "/mnt/empty", VolumeKind::Ram, "/mnt/empty []", false },
            { "/mnt/odd", VolumeKind::Fixed, "/mnt/odd []", false } } },
        { "mount-point order puts a mount before what lies below it",
          "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
          "2 1 8:2 / /mnt/a-b rw - ext4 /dev/sda2 rw\n"
          "3 1 8:3 / /mnt/a/b rw - ext4 /dev/sda3 rw\n"
          "4 1 8:4 / /mnt/a rw - ext4 /dev/sda4 rw\n"
          "5 1 8:5 / /Mnt rw - ext4 /dev/sda5 rw\n",
          { { "/", VolumeKind::Fixed, "/ []", false },
            { "/Mnt", VolumeKind::Fixed, "/Mnt []", false },
            { "/mnt/a", VolumeKind::Fixed, "/mnt/a []", false },
            { "/mnt/a/b", VolumeKind::Fixed, "/mnt/a/b []", false },
            { "/mnt/a-b", VolumeKind::Fixed, "/mnt/a-b []", false } } },
        { "network kinds by type and by a host in a FUSE source",
          "1 0 0:40 / /net/nfs rw - nfs Server:/Export rw\n"
          "2 0 0:41 / /net/smb rw - smb3 //Server/Share rw\n"
          "3 0 0:42 / /net/cloud rw - fuse.rclone Drive:Photos rw\n"
          "4 0 0:43 / /net/dav rw - fuse https://Cloud.example/dav rw\n"
          "5 0 0:44 / /media/ann/phone rw - fuse.jmtpfs jmtpfs rw\n",
          { { "/media/ann/phone", VolumeKind::Removable, "/media/ann/phone", false },
            { "/net/cloud", VolumeKind::Network, "/net/cloud: drive:photos", false },
            { "/net/dav", VolumeKind::Network, "/net/dav: https://cloud.example/dav", false },
            { "/net/nfs", VolumeKind::Network, "/net/nfs: server:/export", false },
            { "/net/smb", VolumeKind::Network, "/net/smb: //server/share", false } } },
        { "optical media and RAM disks anywhere a user can reach",
          "1 0 11:0 / /mnt/dvd ro - udf /dev/sr0 ro\n"
          "2 0 0:60 / /srv/scratch rw - ramfs ramfs rw\n"
          "3 0 0:61 / /run/credentials rw - ramfs ramfs rw\n",
          { { "/mnt/dvd", VolumeKind::Optical, "/mnt/dvd [dvd]", true },
            { "/srv/scratch", VolumeKind::Ram, "/srv/scratch []", false } } },
        { "the /media rule is whole components", "1 0 8:1 / /mediastore rw - ext4 /dev/sda1 rw\n",
          { { "/mediastore", VolumeKind::Fixed, "/mediastore []", false } } },
    };
    // Keeps the removable set of fakeProbe, so /dev/sr0 is removable here as well and must still
    // come out as Optical. The phone's source is not in that set; its place below /media makes it
    // Removable.
    VolumeProbe probe = fakeProbe();
    // The cases reuse /dev/sda1 and /dev/sda2 for other mounts. With the labels of fakeProbe their
    // rows would read "/ [efi]" and "/home [debian]" instead of ending in empty brackets.
    probe.labelOf = [](const std::string& source) { return source == "/dev/sr0" ? "DVD" : ""; };
    for (const ParseCase& c : cases) {
        // Adds to the trace set in expectVolumes, so a failure names both the case and the volume.
        SCOPED_TRACE(c.name);
        expectVolumes(volumesOf(parseMountEntries(c.text), probe), c.expected);
    }
}

// The mount point is a path and has to keep its spelling to remain usable; the label is only
// shown, so it may be folded.
TEST(VolumesFromMountInfo, LabelAndNetworkNameAreLowerCasedButNotTheMountPoint)
{
    VolumeProbe probe = fakeProbe();
    // The first letter is two UTF-8 bytes, both outside A-Z, and passes through unchanged: "ÄRCHIV
    // Disk" becomes "Ärchiv disk".
    probe.labelOf = [](const std::string&) { return std::string("ÄRCHIV Disk"); };
    const std::vector<Volume> volumes =
        volumesOf(parseMountEntries("1 0 8:1 / /Daten/ARCHIV rw - ext4 /dev/sda1 rw\n"), probe);
    ASSERT_EQ(volumes.size(), 1u);
    // Only A-Z fold: the label's bytes stay valid UTF-8 whatever the locale.
    EXPECT_EQ(volumes[0].rowText, "/Daten/ARCHIV [Ärchiv disk]");
    // Folding applies to the row text alone; the label field keeps what the probe answered.
    EXPECT_EQ(volumes[0].label, "ÄRCHIV Disk");
}

// None of the three functions that fakeProbe sets is present here. Both rules have to manage with
// what the mount table says, and a missing answer counts as an empty label.
TEST(VolumesFromMountInfo, AProbeWithoutFunctionsIsEnough)
{
    const std::vector<Volume> volumes =
        volumesOf(parseMountEntries("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:2 / /media/x rw - vfat /dev/sdb1 rw\n"),
                  VolumeProbe {});
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].rowText, "/ []");
    // With no isRemovable to ask, the mount point below /media decides. The label of / is empty
    // for the same lack of a function.
    EXPECT_EQ(volumes[1].kind, VolumeKind::Removable);
}

// The longest match has to win whatever its position, because "/" holds every absolute path. A
// match must end at a slash or at the end of the path: "/media/usb2" belongs to "/", and
// "/media/usb/inner2" falls back to "/media/usb". A trailing slash changes nothing.
TEST(VolumeIndexOf, TheLongestMountPointThatHoldsThePathWholeComponents)
{
    // Only the mount points are filled in, since the search depends on nothing else.
    std::vector<Volume> volumes(4);
    volumes[0].mountPoint = "/";
    volumes[1].mountPoint = "/media/usb";
    volumes[2].mountPoint = "/media/usb/inner";
    volumes[3].mountPoint = "/mnt/a b";
    const struct {
        std::string path;
        // The position in the vector, or -1 for no volume. A relative or empty path gives -1 even
        // though "/" is in the list, so callers have to check the sign before they use it as an
        // index.
        int expected;
    } cases[] = {
        { "/", 0 },
        { "/home/ann", 0 },
        { "/media", 0 },
        { "/media/usb", 1 },
        { "/media/usb/", 1 },
        { "/media/usb/x/y", 1 },
        { "/media/usb2", 0 },
        { "/media/usb2/x", 0 },
        { "/media/usb/inner", 2 },
        { "/media/usb/inner2", 1 },
        { "/media/usb/inner/deep", 2 },
        { "/mnt/a b/c", 3 },
        { "/mnt/a", 0 },
        { "relative/path", -1 },
        { "", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(volumeIndexOf(volumes, c.path), c.expected) << c.path;
    // With no volumes there is no fallback to index 0.
    EXPECT_EQ(volumeIndexOf({}, "/home"), -1);
    // A list may lack "/"; a path outside its mounts then belongs to none of them, rather than to
    // the first.
    std::vector<Volume> noRoot(1);
    noRoot[0].mountPoint = "/media/usb";
    EXPECT_EQ(volumeIndexOf(noRoot, "/home"), -1);
}

// Types without a rule of their own count as Sensitive. The driver matters more than the format on
// disk: NTFS is Insensitive through ntfs, Sensitive through ntfs3 and Sensitive through fuseblk. A
// suffix after "fuse." or "fuseblk." can name the file system by itself, as in fuseblk.exfat, with
// no need for the device's answer.
TEST(CaseRule, PerFileSystem)
{
    const struct {
        std::string fsType;
        // Can turn the answer of a type around: ntfs with case_sensitive, ntfs3 with nocase and
        // cifs with posix each differ from the same type without that option.
        std::string superOptions;
        std::string blockFsType; // what the device holds, for fuseblk
        CaseRule expected;
    } cases[] = {
        { "ext4", "rw", "", CaseRule::Sensitive },
        { "tmpfs", "rw", "", CaseRule::Sensitive },
        { "nfs4", "rw,vers=4.2", "", CaseRule::Sensitive },
        { "vfat", "rw,shortname=mixed", "", CaseRule::Insensitive },
        { "msdos", "rw", "", CaseRule::Insensitive },
        { "exfat", "rw,iocharset=utf8", "", CaseRule::Insensitive },
        { "ntfs", "ro", "", CaseRule::Insensitive },
        { "ntfs", "ro,case_sensitive", "", CaseRule::Sensitive },
        // ntfs3 looks names up exactly unless mounted with nocase.
        { "ntfs3", "rw,uid=0", "", CaseRule::Sensitive },
        { "ntfs3", "rw,nocase", "", CaseRule::Insensitive },
        { "cifs", "rw,vers=3.1.1,nounix", "", CaseRule::Insensitive },
        { "smb3", "rw", "", CaseRule::Insensitive },
        // SMB with POSIX extensions keeps case like a Linux server.
        { "cifs", "rw,vers=3.1.1,posix", "", CaseRule::Sensitive },
        { "fuse.fusefat", "rw,user_id=0", "", CaseRule::Insensitive },
        { "fuse.exfat", "rw", "", CaseRule::Insensitive },
        { "fuseblk.exfat", "rw", "", CaseRule::Insensitive },
        { "fuse.sshfs", "rw", "", CaseRule::Sensitive },
        { "fuse.ntfs-3g", "rw", "", CaseRule::Sensitive },
        // exfat-fuse and ntfs-3g both mount as plain fuseblk: the device tells.
        { "fuseblk", "rw,default_permissions,allow_other", "exfat", CaseRule::Insensitive },
        { "fuseblk", "rw,allow_other", "vfat", CaseRule::Insensitive },
        { "fuseblk", "rw,allow_other", "ntfs", CaseRule::Sensitive },
        { "fuseblk", "rw,allow_other", "", CaseRule::Sensitive },
    };
    for (const auto& c : cases) {
        MountEntry entry;
        // This and the source below are arbitrary, but they differ from each other, so the check
        // on askedFor would notice swapped or missing arguments.
        entry.deviceId = "7:0";
        entry.mountPoint = "/mnt/x";
        entry.fsType = c.fsType;
        entry.source = "/dev/loop0";
        entry.superOptions = c.superOptions;
        // The other two functions stay unset: the case rule has to be found without a label or a
        // removable flag.
        VolumeProbe probe;
        // Made anew for each case, so it cannot hold the question of an earlier one. The lambda
        // refers to it, so it has to outlive the call of caseRuleOf.
        std::string askedFor;
        probe.blockFsType = [&](const std::string& deviceId, const std::string& source) {
            askedFor = deviceId + " " + source;
            return c.blockFsType;
        };
        EXPECT_EQ(caseRuleOf(entry, probe), c.expected) << c.fsType << " " << c.superOptions << " " << c.blockFsType;
        // Only plain fuseblk is required to ask the device, and with exactly these two values. For
        // the other types the test does not say whether the probe is called.
        if (c.fsType == "fuseblk") {
            EXPECT_EQ(askedFor, "7:0 /dev/loop0");
        }
    }
}

// Goes from a path to its mount and then to the rule of that mount, so both steps can fail here.
TEST(CaseRule, TheMountOnTopAtTheLongestMountPointDecides)
{
    // Mount 5 has mount 4 as its parent and the same mount point, so its ext4 covers the vfat
    // below and /mnt/stack/x is Sensitive. The ext4 at /media/usb/inner likewise overrides the
    // vfat around it, but only from that directory down.
    const std::vector<MountEntry> mounts = parseMountEntries(
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "2 1 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
        "3 2 8:18 / /media/usb/inner rw - ext4 /dev/sdb2 rw\n"
        "4 1 8:3 / /mnt/stack rw - vfat /dev/sda3 rw\n"
        "5 4 8:4 / /mnt/stack rw - ext4 /dev/sda4 rw\n");
    // No mount in the table is fuseblk, so a probe without functions is enough.
    const VolumeProbe probe;
    const struct {
        std::string path;
        CaseRule expected;
    } cases[] = {
        { "/home", CaseRule::Sensitive },
        { "/media/usb", CaseRule::Insensitive },
        { "/media/usb/DCIM", CaseRule::Insensitive },
        { "/media/usb2", CaseRule::Sensitive },
        { "/media/usb/inner/x", CaseRule::Sensitive },
        { "/mnt/stack/x", CaseRule::Sensitive },
    };
    for (const auto& c : cases)
        EXPECT_EQ(caseRuleFor(mounts, c.path, probe), c.expected) << c.path;
    // Without a mount that holds the path the answer is Sensitive, the same as for an unknown
    // type.
    EXPECT_EQ(caseRuleFor({}, "/x", probe), CaseRule::Sensitive);
}

// Calls the overload that takes a path alone. The other tests here work on texts and values of
// their own; this one depends on the machine it runs on.
TEST(CaseRule, OfThisProcessesRootIsReadFromItsMountTable)
{
    // This machine's root is no FAT volume; the call must not need a probe.
    EXPECT_EQ(caseRuleFor("/"), CaseRule::Sensitive);
}

} // namespace
} // namespace marv
