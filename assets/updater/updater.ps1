# Tavro Valdor updater: waits for the client to end, installs the package into the installation
# directory and starts the client again. Started detached by the client, which exits 2 s later.
param(
    [Parameter(Mandatory = $true)][string]$PkgPath,
    [Parameter(Mandatory = $true)][string]$InstallDir,
    [Parameter(Mandatory = $true)][string]$ExeName,
    [Parameter(Mandatory = $true)][int]$MainPid,
    # The package's expected SHA-256 (hex), checked again just before installing.
    [Parameter(Mandatory = $true)][string]$Sha256
)
$ErrorActionPreference = 'Stop'
$log = Join-Path (Split-Path -Parent $PSCommandPath) 'updater.log'
function Write-Log([string]$text) {
    $stamp = Get-Date -Format 'yyyy-MM-ddTHH:mm:ss'
    Add-Content -LiteralPath $log -Value "$stamp $text" -Encoding UTF8
}

try {
    Write-Log "updater start pkg=$PkgPath dir=$InstallDir exe=$ExeName pid=$MainPid"

    # The client must be gone before its files are replaced (up to 60 s).
    $deadline = (Get-Date).AddSeconds(60)
    while (Get-Process -Id $MainPid -ErrorAction SilentlyContinue) {
        if ((Get-Date) -gt $deadline) { throw "client process $MainPid did not end" }
        Start-Sleep -Milliseconds 250
    }

    if (-not (Test-Path -LiteralPath $PkgPath -PathType Leaf)) { throw "package missing: $PkgPath" }
    if (-not (Test-Path -LiteralPath $InstallDir -PathType Container)) { throw "install dir missing: $InstallDir" }
    # The package may have changed since the client checked it: nothing unverified is installed.
    $actual = (Get-FileHash -LiteralPath $PkgPath -Algorithm SHA256).Hash
    if ($actual -ine $Sha256.Trim()) { throw "sha256 mismatch" }

    $staging = Join-Path ([System.IO.Path]::GetTempPath()) ("TavroValdor_update_" + [guid]::NewGuid().ToString('N'))
    New-Item -ItemType Directory -Path $staging | Out-Null
    Expand-Archive -LiteralPath $PkgPath -DestinationPath $staging -Force

    # A package holding one top-level folder installs that folder's content.
    $source = $staging
    $entries = @(Get-ChildItem -LiteralPath $staging -Force)
    if ($entries.Count -eq 1 -and $entries[0].PSIsContainer) { $source = $entries[0].FullName }

    # The core may still hold its files for a moment after the client ended.
    $attempt = 0
    while ($true) {
        try {
            Copy-Item -Path (Join-Path $source '*') -Destination $InstallDir -Recurse -Force
            break
        } catch {
            $attempt++
            if ($attempt -ge 10) { throw }
            Start-Sleep -Milliseconds 500
        }
    }
    Remove-Item -LiteralPath $staging -Recurse -Force -ErrorAction SilentlyContinue
    Write-Log "installed"
} catch {
    Write-Log ("failed: " + $_.Exception.Message)
}

# Start the client again in every case, so a failed update never leaves the user without it.
$exe = Join-Path $InstallDir $ExeName
if (Test-Path -LiteralPath $exe -PathType Leaf) {
    Start-Process -FilePath $exe -WorkingDirectory $InstallDir
    Write-Log "client restarted"
} else {
    Write-Log "client executable missing: $exe"
}
