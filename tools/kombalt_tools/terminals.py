"""The terminal emulators a survey knows: how each is started at 80 x 25 with VL Gothic 12 to run
a command given as a list of arguments (never through a shell), and what must be installed."""
import os
import shutil
from dataclasses import dataclass

FONT, SIZE, COLUMNS, ROWS = "VL Gothic", 12, 80, 25


@dataclass
class Context:
    """What the commands need of one survey: its own tmux socket and GNU screen session, so that
    two surveys at once never touch each other's."""
    work: str
    tmux_socket: str
    tmux_conf: str
    screen_session: str
    wayland: bool


def _xterm(cmd, ctx):
    return ["xterm", "-geometry", f"{COLUMNS}x{ROWS}", "-fa", FONT, "-fs", str(SIZE), "-e", *cmd]


def _foot(cmd, ctx):
    # foot is a Wayland client: under X, cage hosts it in a window of its own.
    host = [] if ctx.wayland else ["cage", "--"]
    return host + ["foot", "-W", f"{COLUMNS}x{ROWS}", "-f", f"{FONT}:size={SIZE}", *cmd]


TERMINALS = [
    ("xterm", ["xterm"], _xterm),
    ("xfce4-terminal", ["xfce4-terminal"], lambda cmd, ctx: [
        "xfce4-terminal", "--disable-server", "--geometry", f"{COLUMNS}x{ROWS}",
        "--font", f"{FONT} {SIZE}", "-x", *cmd]),
    ("gnome-terminal", ["gnome-terminal"], lambda cmd, ctx: [
        "gnome-terminal", "--wait", "--geometry", f"{COLUMNS}x{ROWS}", "--", *cmd]),
    ("konsole", ["konsole"], lambda cmd, ctx: [
        "konsole", "--nofork", "--hide-menubar", "--hide-tabbar",
        "-p", f"TerminalColumns={COLUMNS}", "-p", f"TerminalRows={ROWS}",
        "-p", f"Font={FONT},{SIZE}", "-e", *cmd]),
    ("kitty", ["kitty"], lambda cmd, ctx: [
        "kitty", "-o", f"initial_window_width={COLUMNS}c", "-o", f"initial_window_height={ROWS}c",
        "-o", "remember_window_size=no", "-o", f"font_family={FONT}", "-o", f"font_size={SIZE}",
        "-o", "placement_strategy=top-left", *cmd]),
    ("alacritty", ["alacritty"], lambda cmd, ctx: [
        "alacritty", "-o", f"window.dimensions.columns={COLUMNS}",
        "-o", f"window.dimensions.lines={ROWS}", "-o", f"font.normal.family={FONT}",
        "-o", f"font.size={SIZE}", "-e", *cmd]),
    ("foot", ["foot"], _foot),
    ("urxvt", ["urxvt"], lambda cmd, ctx: [
        "urxvt", "-geometry", f"{COLUMNS}x{ROWS}", "-fn", f"xft:{FONT}:size={SIZE}", "-e", *cmd]),
    ("mlterm", ["mlterm"], lambda cmd, ctx: ["mlterm", f"--geometry={COLUMNS}x{ROWS}", "-e", *cmd]),
    ("st", ["st"], lambda cmd, ctx: [
        "st", "-g", f"{COLUMNS}x{ROWS}", "-f", f"{FONT}:size={SIZE}", "-e", *cmd]),
    ("tmux in xterm", ["tmux", "xterm"], lambda cmd, ctx: _xterm(
        ["tmux", "-S", ctx.tmux_socket, "-f", ctx.tmux_conf, "new-session", *cmd], ctx)),
    ("GNU screen in xterm", ["screen", "xterm"], lambda cmd, ctx: _xterm(
        ["screen", "-q", "-c", "/dev/null", "-S", ctx.screen_session, *cmd], ctx)),
]
NAMES = [name for name, _, _ in TERMINALS]


def installed(name, needs, wayland):
    if not all(shutil.which(n) for n in needs):
        return False
    return name != "foot" or wayland or shutil.which("cage") is not None


def cannot_start(name, wayland):
    """Why an installed terminal cannot start as this user here, or ""."""
    if name == "foot" and not wayland and os.geteuid() == 0:
        return "it runs under X in the cage compositor, which refuses to run as root"
    return ""


def environment(ctx):
    """The environment every terminal runs in: a configuration of the survey's own (so a user's
    settings do not change the figures), mlterm's font in a home of its own, and a runtime
    directory for cage where the session has none."""
    env = dict(os.environ)
    env["XDG_CONFIG_HOME"] = os.path.join(ctx.work, "config")
    if not env.get("XDG_RUNTIME_DIR"):
        env["XDG_RUNTIME_DIR"] = os.path.join(ctx.work, "runtime")
    return env


def prepare(ctx):
    os.makedirs(os.path.join(ctx.work, "config"), exist_ok=True)
    os.makedirs(os.path.join(ctx.work, "runtime"), mode=0o700, exist_ok=True)
    mlterm = os.path.join(ctx.work, "mlterm-home", ".mlterm")
    os.makedirs(mlterm, exist_ok=True)
    with open(os.path.join(mlterm, "aafont"), "w") as f:
        f.write(f"DEFAULT={FONT}\n")
    with open(os.path.join(mlterm, "main"), "w") as f:
        f.write(f"fontsize={SIZE * 4 // 3}\nuse_anti_alias=true\ntype_engine=xft\n")
    with open(ctx.tmux_conf, "w") as f:
        f.write("set -g status off\nset -g default-terminal tmux-256color\n")


def extra_environment(name, ctx):
    return {"HOME": os.path.join(ctx.work, "mlterm-home")} if name == "mlterm" else {}
