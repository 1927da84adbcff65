"""The files a soak run drops: a pool of regular files of random sizes, every hostile kind of the
hardening suite, a small marker that ends each drop, and files made to be changed while queued or
read. Every name is bytes; what the results list shows of it is its text in the locale's charset,
each byte that does not convert shown as U+FFFD, as the program converts."""
import codecs
import os
import socket
import subprocess

KIB, MIB = 1 << 10, 1 << 20


def _one_byte_replace(error):
    return "\ufffd", error.start + 1


codecs.register_error("sumvane_one_byte", _one_byte_replace)


def md5sum(path):
    with open(path, "rb") as data:
        out = subprocess.run(["md5sum"], stdin=data, capture_output=True, check=True).stdout
    return out.split()[0].decode().upper()


class Entry:
    """One path to drop. `digest` is md5sum's, or None where no line may come (not a regular file,
    or gone)."""

    def __init__(self, path, display, digest, kind):
        self.path, self.display, self.digest, self.kind = path, display, digest, kind

    def __repr__(self):
        return "%s:%r" % (self.kind, self.path[-60:])


class TestFiles:
    def __init__(self, root, rng, charset):
        self.root = os.fsencode(root)
        self.rng = rng
        self.charset = charset
        self.block = rng.randbytes(MIB)
        self.serial = 0
        os.makedirs(self._at(b"pool"))
        os.makedirs(self._at(b"round"))
        self.small = [self._regular(b"pool/s%d" % i, self._small_size(), "small") for i in range(160)]
        self.big = [self._regular(b"pool/b%d" % i, rng.randint(4 * MIB, 50 * MIB), "big")
                    for i in range(8)]
        self.hostile = self._hostile()

    def _at(self, name):
        return os.path.join(self.root, name)

    def display(self, path):
        return path.decode(self.charset, errors="sumvane_one_byte")

    def _small_size(self):
        pick = self.rng.random()
        if pick < 0.05:
            return 0
        if pick < 0.5:
            return self.rng.randint(1, 4 * KIB)
        if pick < 0.85:
            return self.rng.randint(4 * KIB, 256 * KIB)
        return self.rng.randint(256 * KIB, 4 * MIB)

    def _write(self, path, size):
        self.serial += 1
        header = b"%d %s\n" % (self.serial, path)
        with open(path, "wb") as out:
            out.write(header[:size])
            left, offset = size - min(size, len(header)), self.serial % MIB
            while left > 0:
                piece = self.block[offset:offset + left]
                out.write(piece)
                left -= len(piece)
                offset = 0

    def _regular(self, name, size, kind):
        path = self._at(name)
        self._write(path, size)
        return Entry(path, self.display(path), md5sum(path), kind)

    def _hostile(self):
        """Kinds that give no line, and regular files behind awkward names that do."""
        at = self._at
        os.makedirs(at(b"dir"))
        os.mkfifo(at(b"fifo"))
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(at(b"socket"))
        os.symlink(at(b"loop"), at(b"loop"))
        os.symlink(b"/nonexistent", at(b"dangling"))
        none = [at(b"dir"), at(b"fifo"), at(b"socket"), b"/dev/zero", b"/dev/null", at(b"loop"),
                at(b"dangling"), b"/proc/self/mem", at(b"missing")]
        entries = [Entry(path, self.display(path), None, "hostile") for path in none]
        deep = self.root
        while len(deep) + 201 < 4000:
            deep = os.path.join(deep, b"d" * 200)
        os.makedirs(deep)
        deep = os.path.join(deep, b"f" * (4000 - len(deep) - 1))
        named = [b"nl\nname", b"bad\xff\xfe.txt", "文件测试.txt".encode(self.charset)]
        for path in [at(name) for name in named] + [deep]:
            self._write(path, self.rng.randint(0, 64 * KIB))
            entries.append(Entry(path, self.display(path), md5sum(path), "named"))
        target = self.small[0]
        os.symlink(target.path, at(b"link"))
        entries.append(Entry(at(b"link"), self.display(at(b"link")), target.digest, "link"))
        return entries

    def marker(self, tag):
        """A small file of its own that ends a drop: its line shows the drop is done."""
        return self._regular(b"round/marker-%s" % tag.encode(), 16 + self.serial % 100, "marker")

    def mutant(self, tag, size):
        """A file of its own, to be changed after it is dropped."""
        return self._regular(b"round/mutant-%s" % tag.encode(), size, "mutant")

    def mutate(self, entry, how, rng):
        """Deletes, truncates, appends to or rewrites part of a mutant."""
        path = entry.path
        if how == "delete":
            os.remove(path)
        elif how == "truncate":
            size = os.path.getsize(path)
            os.truncate(path, rng.randint(0, max(0, size - 1)))
        elif how == "append":
            with open(path, "ab") as out:
                out.write(rng.randbytes(rng.randint(1, MIB)))
        else:
            with open(path, "r+b") as out:
                size = os.path.getsize(path)
                out.seek(rng.randint(0, max(0, size - 1)))
                out.write(rng.randbytes(rng.randint(1, 64 * KIB)))

    def clear_round(self):
        folder = self._at(b"round")
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
