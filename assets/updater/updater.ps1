# Tavro Valdor updater: waits for the client to end, installs the update and starts the client again.
# Started detached (and elevated, like the client) from the installation's own copy of this script.
# The package lies in the user's cache, where the user's other processes can write: it is read once,
# through one handle that shuts out writers, into a directory inside the installation (administrators
# only); only those bytes are hashed and unpacked. The update itself is the signed installer it
# holds, run silently, so Add/Remove Programs knows the new version.
param(
    [Parameter(Mandatory = $true)][string]$PkgPath,
    [Parameter(Mandatory = $true)][string]$InstallDir,
    [Parameter(Mandatory = $true)][string]$ExeName,
    [Parameter(Mandatory = $true)][int]$MainPid,
    # The package's expected SHA-256 (hex), checked again on the bytes that are installed.
    [Parameter(Mandatory = $true)][string]$Sha256
)
$ErrorActionPreference = 'Stop'
Add-Type -AssemblyName System.IO.Compression
# Written inside the installation: never into a directory a user process could redirect.
$log = Join-Path $InstallDir 'updater.log'
function Write-Log([string]$text) {
    $stamp = Get-Date -Format 'yyyy-MM-ddTHH:mm:ss'
    try { Add-Content -LiteralPath $log -Value "$stamp $text" -Encoding UTF8 } catch { }
}

# Copies the package through one handle (no writer can open it meanwhile) and hashes the copied bytes.
function Copy-Hashed([string]$from, [string]$to) {
    $sha = [System.Security.Cryptography.SHA256]::Create()
    $in = [System.IO.File]::Open($from, 'Open', 'Read', 'Read')
    try {
        $out = [System.IO.File]::Open($to, 'CreateNew', 'Write', 'None')
        try {
            $buffer = New-Object byte[] 65536
            while (($n = $in.Read($buffer, 0, $buffer.Length)) -gt 0) {
                [void]$sha.TransformBlock($buffer, 0, $n, $null, 0)
                $out.Write($buffer, 0, $n)
            }
            [void]$sha.TransformFinalBlock($buffer, 0, 0)
        } finally { $out.Dispose() }
    } finally { $in.Dispose() }
    return -join ($sha.Hash | ForEach-Object { $_.ToString('x2') })
}

# Unpacks the staged package; an entry whose path would leave the target is refused.
function Expand-Staged([string]$zipPath, [string]$target) {
    $root = [System.IO.Path]::GetFullPath($target).TrimEnd('\') + '\'
    $stream = [System.IO.File]::OpenRead($zipPath)
    try {
        $zip = New-Object System.IO.Compression.ZipArchive($stream, [System.IO.Compression.ZipArchiveMode]::Read)
        foreach ($entry in $zip.Entries) {
            $dest = [System.IO.Path]::GetFullPath((Join-Path $target $entry.FullName))
            if (-not $dest.StartsWith($root, [System.StringComparison]::OrdinalIgnoreCase)) { throw "package entry outside its folder: $($entry.FullName)" }
            if ($entry.FullName.EndsWith('/')) { New-Item -ItemType Directory -Force -Path $dest | Out-Null; continue }
            New-Item -ItemType Directory -Force -Path (Split-Path -Parent $dest) | Out-Null
            $src = $entry.Open()
            try {
                $file = [System.IO.File]::Open($dest, 'CreateNew', 'Write', 'None')
                try { $src.CopyTo($file) } finally { $file.Dispose() }
            } finally { $src.Dispose() }
        }
    } finally { $stream.Dispose() }
}

$staging = Join-Path $InstallDir 'update-staging'
try {
    Write-Log "updater start pkg=$PkgPath dir=$InstallDir exe=$ExeName pid=$MainPid"

    # The client must be gone before its files are replaced (up to 60 s).
    $deadline = (Get-Date).AddSeconds(60)
    while (Get-Process -Id $MainPid -ErrorAction SilentlyContinue) {
        if ((Get-Date) -gt $deadline) { throw "client process $MainPid did not end" }
        Start-Sleep -Milliseconds 250
    }
    if (-not (Test-Path -LiteralPath $InstallDir -PathType Container)) { throw "install dir missing: $InstallDir" }

    if (Test-Path -LiteralPath $staging) { Remove-Item -LiteralPath $staging -Recurse -Force }
    New-Item -ItemType Directory -Path $staging | Out-Null
    $staged = Join-Path $staging 'package.zip'
    $actual = Copy-Hashed $PkgPath $staged
    if ($actual -ine $Sha256.Trim()) { throw "sha256 mismatch" }
    $unpacked = Join-Path $staging 'files'
    Expand-Staged $staged $unpacked

    $installers = @(Get-ChildItem -LiteralPath $unpacked -Recurse -File -Filter '*.exe')
    if ($installers.Count -ne 1) { throw "package holds $($installers.Count) programs, expected one installer" }
    $installer = $installers[0].FullName
    $signature = Get-AuthenticodeSignature -LiteralPath $installer
    if ($signature.Status -ne 'Valid') { throw "installer signature: $($signature.Status)" }

    # NSIS: /S silent, /D= the directory (last, unquoted by its rules).
    $run = Start-Process -FilePath $installer -ArgumentList @('/S', "/D=$InstallDir") -Wait -PassThru
    if ($run.ExitCode -ne 0) { throw "installer exit code $($run.ExitCode)" }
    Write-Log "installed"
} catch {
    Write-Log ("failed: " + $_.Exception.Message)
} finally {
    Remove-Item -LiteralPath $staging -Recurse -Force -ErrorAction SilentlyContinue
}

# Start the client again in every case, so a failed update never leaves the user without it.
$exe = Join-Path $InstallDir $ExeName
if (Test-Path -LiteralPath $exe -PathType Leaf) {
    Start-Process -FilePath $exe -WorkingDirectory $InstallDir
    Write-Log "client restarted"
} else {
    Write-Log "client executable missing: $exe"
}
