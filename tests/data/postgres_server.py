"""A private PostgreSQL server for one test: a cluster made by initdb in a temporary
directory, listening on a Unix socket in that directory only (no TCP). The server is a child
of the test that dies with it (parent-death signal), and is stopped when the `with` ends,
however it ends. initdb refuses root, so as root the cluster belongs to the user postgres
(or nobody).

    with PostgresServer() as server:
        server.psql('-f', 'T.sql')
"""
import ctypes
import glob
import os
import pwd
import shutil
import signal
import subprocess
import tempfile
import time

PR_SET_PDEATHSIG = 1


class Unavailable(Exception):
    """No PostgreSQL server programs on this machine."""


def server_programs():
    """The directory of initdb and postgres of the newest PostgreSQL installed."""
    found = sorted(glob.glob('/usr/lib/postgresql/*/bin/postgres'),
                   key=lambda p: int(p.split('/')[4]) if p.split('/')[4].isdigit() else 0)
    if not found or not shutil.which('psql'):
        raise Unavailable('no PostgreSQL server installed')
    return os.path.dirname(found[-1])


class PostgresServer:
    def __init__(self):
        self.bin = server_programs()
        self.dir = None
        self.server = None
        self.user = None

    def _as_owner(self):
        """Run in the child before exec: the cluster's user, and death with the test."""
        if self.user is not None:
            os.setgroups([])
            os.setgid(self.user.pw_gid)
            os.setuid(self.user.pw_uid)
        # After the change of user, which would clear it.
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGQUIT)

    def __enter__(self):
        if os.geteuid() == 0:
            for name in ('postgres', 'nobody'):
                try:
                    self.user = pwd.getpwnam(name)
                    break
                except KeyError:
                    pass
            if self.user is None:
                raise Unavailable('no ordinary user to own the cluster')
        self.dir = tempfile.mkdtemp(prefix='quarnel-pg.')
        try:
            if self.user is not None:
                os.chown(self.dir, self.user.pw_uid, self.user.pw_gid)
            data = os.path.join(self.dir, 'data')
            subprocess.run([os.path.join(self.bin, 'initdb'), '-D', data, '-U', 'quarnel', '--auth=trust',
                            '--no-sync', '-E', 'UTF8', '--locale=C'],
                           preexec_fn=self._as_owner, check=True, capture_output=True, cwd=self.dir, timeout=120)
            self.server = subprocess.Popen(
                [os.path.join(self.bin, 'postgres'), '-D', data, '-k', self.dir, '-c', "listen_addresses=",
                 '-c', 'fsync=off', '-c', 'full_page_writes=off', '-c', 'max_connections=10'],
                preexec_fn=self._as_owner, stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.dir, 'log'), 'wb'),
                cwd=self.dir)
            socket = os.path.join(self.dir, '.s.PGSQL.5432')
            for _ in range(300):
                if self.server.poll() is not None:
                    raise RuntimeError('the server ended at start: ' + self.log())
                if os.path.exists(socket) and self.psql('-c', 'SELECT 1', check=False).returncode == 0:
                    return self
                time.sleep(0.1)
            raise RuntimeError('the server did not start: ' + self.log())
        except BaseException:
            self.__exit__(None, None, None)
            raise

    def log(self):
        try:
            with open(os.path.join(self.dir, 'log'), errors='replace') as f:
                return f.read()[-2000:]
        except OSError:
            return ''

    def __exit__(self, *exc):
        if self.server is not None and self.server.poll() is None:
            self.server.send_signal(signal.SIGINT)  # fast shutdown
            try:
                self.server.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        if self.dir:
            shutil.rmtree(self.dir, ignore_errors=True)
        return False

    def psql(self, *args, database='postgres', check=True, input=None, cwd=None):
        """psql on the server's socket; the run's CompletedProcess, text output."""
        env = dict(os.environ, PGHOST=self.dir, PGUSER='quarnel', PGDATABASE=database, PGOPTIONS='')
        env.pop('PGPASSWORD', None)
        run = subprocess.run(['psql', '-X', '-q', *args], env=env, capture_output=True, input=input, cwd=cwd,
                             timeout=120)
        if check and run.returncode != 0:
            raise RuntimeError(f'psql {args}: status {run.returncode}: {run.stderr.decode(errors="replace")}')
        return run
