// Type declarations of require('vornelle'), for editors and for checking
// applications with the TypeScript compiler (tsc --strict).
//
// One module, one name. The runtime answers require('vornelle') (and
// `import ... from 'vornelle'`) with a different object in each process kind:
// the main process gets the application's classes and objects, a preload or
// a page with Node gets `messages`, `bridge`, `frame` and `pageUtils`, and a
// utility process gets `parentPort`, the ports and `net`. These declarations
// describe all of them as one module, because the runtime has one name and a
// program's files do not say which process they run in. Every export says in
// its comment where it exists ("Main process only", "Pages only", "Utility
// processes only"); a member used in the wrong process kind compiles but is
// undefined at run time.
//
// `messages` is in both the main process and pages, with different members:
// its type holds both sides' members, each marked with its side, and the
// event object of its listeners carries the main side's sender fields and
// the page side's channel and ports.
//
// In an ES module, `import { app } from 'vornelle'` names any export of the
// process kind it runs in, and `import vornelle from 'vornelle'` gives the
// whole module (docs/api/modules.md).
//
// Events: each emitter has typed `on`, `once`, `off`, `addListener` and
// `removeListener` overloads for the event names its reference page lists
// (with their listeners' arguments), and a generic overload for any other
// name. The reference pages in docs/api/ are the source of every type here.

declare module 'vornelle' {
  import { EventEmitter } from 'events';
  import { Readable } from 'stream';

  // ---------------------------------------------------------------------
  // Shared records

  /** The object every listener gets first. */
  interface EmitterEvent {
    /** Honoured by the events whose reference page says so. */
    preventDefault(): void;
  }

  interface Point {
    x: number;
    y: number;
  }
  interface Size {
    width: number;
    height: number;
  }
  interface Rectangle {
    x: number;
    y: number;
    width: number;
    height: number;
  }

  /** Any value the structured clone copies. */
  type CloneableValue = any;

  type Listener = (...args: any[]) => void;

  // ---------------------------------------------------------------------
  // app (main process only)

  type PathName =
      | 'appData' | 'assets' | 'crashDumps' | 'desktop' | 'diskCache'
      | 'documents' | 'downloads' | 'exe' | 'exeDir' | 'home' | 'logs'
      | 'module' | 'music' | 'pictures' | 'recent' | 'sessionData' | 'temp'
      | 'userData' | 'videos';

  type ProcessTypeName = 'Browser' | 'Tab' | 'Utility' | 'GPU' | 'Unknown';

  interface ProcessMetric {
    cpuLoad: { totalCpuSeconds?: number; loadPercent: number; wakeupsPerSecond: number };
    processId: number;
    type: ProcessTypeName;
    startedAt: number;
    serviceLabel?: string;
    name?: string;
    memoryFootprint: { residentKb: number; peakResidentKb: number; privateKb: number };
    integrity: string;
    isSandboxed: boolean;
  }

  interface ChildProcessEndDetails {
    type: ProcessTypeName;
    endReason: string;
    exitStatus: number;
    serviceLabel: string;
    name?: string;
  }

  interface RestartOptions {
    executablePath?: string;
    args?: string[];
  }

  interface AppEvents {
    'launch-starting': (event: EmitterEvent) => void;
    'launch-finished': (event: EmitterEvent, launchInfo: Record<string, unknown>) => void;
    'quit-requested': (event: EmitterEvent) => void;
    'all-windows-closed': (event: EmitterEvent) => void;
    'quit-confirming': (event: EmitterEvent) => void;
    'exiting': (event: EmitterEvent, exitCode: number) => void;
    'accessibility-changed': (event: EmitterEvent, enabled: boolean) => void;
    'child-process-ended': (event: EmitterEvent, details: ChildProcessEndDetails) => void;
    'other-instance-launched':
        (event: EmitterEvent, argv: string[], workingDirectory: string, data: CloneableValue) => void;
  }

  /** The application object. Main process only. */
  interface App extends EventEmitter {
    on<E extends keyof AppEvents>(event: E, listener: AppEvents[E]): this;
    on(event: string | symbol, listener: Listener): this;
    once<E extends keyof AppEvents>(event: E, listener: AppEvents[E]): this;
    once(event: string | symbol, listener: Listener): this;
    addListener<E extends keyof AppEvents>(event: E, listener: AppEvents[E]): this;
    addListener(event: string | symbol, listener: Listener): this;
    off<E extends keyof AppEvents>(event: E, listener: AppEvents[E]): this;
    off(event: string | symbol, listener: Listener): this;
    removeListener<E extends keyof AppEvents>(event: E, listener: AppEvents[E]): this;
    removeListener(event: string | symbol, listener: Listener): this;

    // Lifecycle
    requestQuit(): void;
    lifecycleOperation(exitCode?: number): void;
    hasLaunched(): boolean;
    /** Called, a promise of the launch; read without calling, the same promise. */
    launchedPromise: (() => Promise<void>) & Promise<void>;
    focusFirstVisibleWindow(): void;

    // Identity
    readName(): string;
    writeName(name: string): void;
    readVersion(): string;
    writeVersion(version: string): void;
    readonly runsPackaged: boolean;
    appFolder(): string;
    setAppFolder(path: string): void;
    setAboutOptions(options: Record<string, unknown>): void;
    fallbackUserAgent: string;

    // Badge
    setBadge(count?: number): boolean;
    badgeValue(): number;

    // Paths and logs
    lookUpPath(name: PathName): string;
    overridePath(name: PathName, path: string): void;
    setLogsFolder(path?: string): void;

    // Locale and environment
    uiLocale(): string;
    systemLocaleName(): string;
    countryCode(): string;
    readonly emulatedOnArm64: boolean;
    platformNoOp(text: string): void;

    // Accessibility and GPU
    accessibilityEnabled(): boolean;
    setAccessibilityEnabled(on: boolean): void;
    turnOffGpuAcceleration(): void;
    turnOff3dApiBlocking(): void;

    // Process metrics and GPU information
    processMetrics(): ProcessMetric[];
    gpuFeatureState(): Record<string, string>;
    gpuDetails(level: 'basic' | 'complete'): Promise<Record<string, any>>;

    // Single instance, relaunch and sandbox
    acquireInstanceLock(data?: CloneableValue): boolean;
    holdsInstanceLock(): boolean;
    dropInstanceLock(): void;
    restartApp(options?: RestartOptions): boolean;
    forceSandbox(): void;
  }

  // ---------------------------------------------------------------------
  // Windows (main process only)

  type ResizeEdge =
      | 'top-left' | 'top' | 'top-right' | 'right' | 'bottom-right' | 'bottom'
      | 'bottom-left' | 'left';

  interface WindowOptions {
    width?: number;
    height?: number;
    contentWidth?: number;
    contentHeight?: number;
    useContentSize?: boolean;
    x?: number;
    y?: number;
    center?: boolean;
    minWidth?: number;
    minHeight?: number;
    maxWidth?: number;
    maxHeight?: number;
    resizable?: boolean;
    movable?: boolean;
    minimizable?: boolean;
    maximizable?: boolean;
    closable?: boolean;
    fullscreenable?: boolean;
    fullscreen?: boolean;
    alwaysOnTop?: boolean;
    focusable?: boolean;
    skipTaskbar?: boolean;
    opacity?: number;
    hasShadow?: boolean;
    backgroundColor?: string;
    title?: string;
    show?: boolean;
    frame?: boolean;
    transparent?: boolean;
    titleBarStyle?: 'default' | 'hidden';
    titleBarOverlay?: boolean | { height?: number };
    backgroundMaterial?: BackgroundMaterial;
    thickFrame?: boolean;
    roundedCorners?: boolean;
    accentColor?: string | boolean;
    type?: string;
    parent?: Window;
    icon?: NativeImage | string;
    modal?: boolean;
  }

  type BackgroundMaterial = 'none' | 'auto' | 'mica' | 'acrylic' | 'tabbed';

  type ThumbnailButtonFlag =
      | 'enabled' | 'disabled' | 'dismissonclick' | 'nobackground' | 'hidden'
      | 'noninteractive';

  interface ThumbnailButton {
    icon: NativeImage | string;
    tooltip?: string;
    flags?: ThumbnailButtonFlag[];
    click?: () => void;
  }

  type TaskbarProgressMode = 'normal' | 'indeterminate' | 'error' | 'paused' | 'none';

  interface TaskbarIdentity {
    appId?: string;
    appIconPath?: string;
    appIconIndex?: number;
    relaunchCommand?: string;
    relaunchDisplayName?: string;
  }

  interface TitleBarOverlayOptions {
    color?: string;
    symbolColor?: string;
    height?: number;
  }

  interface WindowEvents {
    'close': (event: EmitterEvent) => void;
    'closed': (event: EmitterEvent) => void;
    'focus': (event: EmitterEvent) => void;
    'blur': (event: EmitterEvent) => void;
    'show': (event: EmitterEvent) => void;
    'hide': (event: EmitterEvent) => void;
    'maximize': (event: EmitterEvent) => void;
    'unmaximize': (event: EmitterEvent) => void;
    'minimize': (event: EmitterEvent) => void;
    'restore': (event: EmitterEvent) => void;
    'will-resize': (event: EmitterEvent, newBounds: Rectangle, details: { edge: ResizeEdge }) => void;
    'resize': (event: EmitterEvent) => void;
    'resized': (event: EmitterEvent) => void;
    'will-move': (event: EmitterEvent, newBounds: Rectangle) => void;
    'move': (event: EmitterEvent) => void;
    'moved': (event: EmitterEvent) => void;
    'enter-full-screen': (event: EmitterEvent) => void;
    'leave-full-screen': (event: EmitterEvent) => void;
    'enter-content-full-screen': (event: EmitterEvent) => void;
    'leave-content-full-screen': (event: EmitterEvent) => void;
    'always-on-top-changed': (event: EmitterEvent, isAlwaysOnTop: boolean) => void;
    'app-command': (event: EmitterEvent, command: string) => void;
    'system-context-menu': (event: EmitterEvent, point: Point) => void;
    'query-session-end': (event: EmitterEvent, reasons: string[]) => void;
    'session-end': (event: EmitterEvent, reasons: string[]) => void;
  }

  /** A top-level window whose content is a tree of views. Main process only. */
  class Window {
    constructor(options?: WindowOptions);
    static fromId(id: number): Window | null;
    static getAllWindows(): Window[];

    on<E extends keyof WindowEvents>(event: E, listener: WindowEvents[E]): this;
    on(event: string | symbol, listener: Listener): this;
    once<E extends keyof WindowEvents>(event: E, listener: WindowEvents[E]): this;
    once(event: string | symbol, listener: Listener): this;
    addListener<E extends keyof WindowEvents>(event: E, listener: WindowEvents[E]): this;
    addListener(event: string | symbol, listener: Listener): this;
    off<E extends keyof WindowEvents>(event: E, listener: WindowEvents[E]): this;
    off(event: string | symbol, listener: Listener): this;
    removeListener<E extends keyof WindowEvents>(event: E, listener: WindowEvents[E]): this;
    removeListener(event: string | symbol, listener: Listener): this;

    readonly id: number;
    close(): void;
    destroy(): void;
    isDestroyed(): boolean;
    focus(): void;
    blur(): void;
    isFocused(): boolean;
    show(): void;
    showInactive(): void;
    hide(): void;
    isVisible(): boolean;
    isEnabled(): boolean;
    setEnabled(flag: boolean): void;
    maximize(): void;
    unmaximize(): void;
    minimize(): void;
    restore(): void;
    isMaximized(): boolean;
    isMinimized(): boolean;
    isNormal(): boolean;
    setFullScreen(flag: boolean): void;
    isFullScreen(): boolean;
    setBounds(bounds: Rectangle, animate?: boolean): void;
    getBounds(): Rectangle;
    getRestoreBounds(): Rectangle;
    setSize(width: number, height: number, animate?: boolean): void;
    getSize(): [number, number];
    setContentBounds(bounds: Rectangle, animate?: boolean): void;
    getContentBounds(): Rectangle;
    setContentSize(width: number, height: number, animate?: boolean): void;
    getContentSize(): [number, number];
    setMinimumSize(width: number, height: number): void;
    getMinimumSize(): [number, number];
    setMaximumSize(width: number, height: number): void;
    getMaximumSize(): [number, number];
    setPosition(x: number, y: number, animate?: boolean): void;
    getPosition(): [number, number];
    center(): void;
    setResizable(flag: boolean): void;
    isResizable(): boolean;
    setMovable(flag: boolean): void;
    isMovable(): boolean;
    setMinimizable(flag: boolean): void;
    isMinimizable(): boolean;
    setMaximizable(flag: boolean): void;
    isMaximizable(): boolean;
    setFullScreenAllowed(flag: boolean): void;
    isFullScreenAllowed(): boolean;
    setClosable(flag: boolean): void;
    isClosable(): boolean;
    setAlwaysOnTop(flag: boolean, level?: string, relativeLevel?: number): void;
    isAlwaysOnTop(): boolean;
    setTitle(title: string): void;
    getTitle(): string;
    setHiddenFromTaskbar(flag: boolean): void;
    setBackgroundColor(color: string): void;
    getBackgroundColor(): string;
    setShadowEnabled(flag: boolean): void;
    isShadowEnabled(): boolean;
    setOpacity(opacity: number): void;
    getOpacity(): number;
    isModal(): boolean;
    setParentWindow(parent: Window | null): void;
    getParentWindow(): Window | null;
    getChildWindows(): Window[];

    // Stacking, input, activation, appearance and the native handle
    moveTop(): void;
    moveAbove(mediaSourceId: string): void;
    getMediaSourceId(): string;
    isTabletMode(): boolean;
    setIgnoreMouseEvents(ignore: boolean, options?: { forward?: boolean }): void;
    setFocusable(flag: boolean): void;
    isFocusable(): boolean;
    setContentProtection(flag: boolean): void;
    isContentProtected(): boolean;
    setBackgroundMaterial(material: BackgroundMaterial): void;
    setAspectRatio(ratio: number, extraSize?: Size): void;
    setShape(rects: Rectangle[]): void;
    getNativeWindowHandle(): Buffer;

    // Content view
    contentView: View;
    getContentView(): View;
    setContentView(view: View): void;

    // Taskbar, title-bar overlay, icon and window messages
    setThumbnailToolbarButtons(buttons: ThumbnailButton[]): boolean;
    setTaskbarProgress(progress: number, options?: { mode?: TaskbarProgressMode }): void;
    setTaskbarOverlayIcon(overlay: NativeImage | string | null, description?: string): void;
    setTaskbarThumbnailClip(region: Rectangle): boolean;
    setTaskbarThumbnailTooltip(tooltip: string): boolean;
    setTaskbarIdentity(identity: TaskbarIdentity): void;
    setTitleBarOverlay(options: TitleBarOverlayOptions): void;
    setIcon(icon: NativeImage | string): void;
    addMessageHook(message: number, callback: (wParam: Buffer, lParam: Buffer) => void): true;
    hasMessageHook(message: number): boolean;
    removeMessageHook(message: number): void;
    clearMessageHooks(): void;

    // The window's menu
    setMenu(menu: Menu | null): void;
    removeMenu(): void;
    setMenuBarAutoHidden(flag: boolean): void;
    isMenuBarAutoHidden(): boolean;
    showMenuBar(flag: boolean): void;
    isMenuBarShown(): boolean;
  }
  // An EventEmitter (its instances, not the class itself).
  interface Window extends EventEmitter {}

  interface BrowsingWindowOptions extends WindowOptions {
    /** The options of the page the window makes. */
    page?: PageOptions;
    /** Shows this page instead of making one. */
    contents?: WebContents;
  }

  interface BrowsingWindowEvents extends WindowEvents {
    'page-title-updated': (event: EmitterEvent, title: string, explicitSet: boolean) => void;
  }

  /** A window whose content is a page. Main process only. */
  class BrowsingWindow extends Window {
    constructor(options?: BrowsingWindowOptions);

    on<E extends keyof BrowsingWindowEvents>(event: E, listener: BrowsingWindowEvents[E]): this;
    on(event: string | symbol, listener: Listener): this;
    once<E extends keyof BrowsingWindowEvents>(event: E, listener: BrowsingWindowEvents[E]): this;
    once(event: string | symbol, listener: Listener): this;
    addListener<E extends keyof BrowsingWindowEvents>(event: E, listener: BrowsingWindowEvents[E]): this;
    addListener(event: string | symbol, listener: Listener): this;
    off<E extends keyof BrowsingWindowEvents>(event: E, listener: BrowsingWindowEvents[E]): this;
    off(event: string | symbol, listener: Listener): this;
    removeListener<E extends keyof BrowsingWindowEvents>(event: E, listener: BrowsingWindowEvents[E]): this;
    removeListener(event: string | symbol, listener: Listener): this;

    /** The page; null once it is destroyed. */
    readonly contents: WebContents | null;
  }

  // ---------------------------------------------------------------------
  // Views (main process only)

  interface FlexLayoutOptions {
    orientation?: 'horizontal' | 'vertical' | string;
    mainAxisAlignment?: 'start' | 'center' | 'end' | 'stretch' | 'baseline' | string;
    crossAxisAlignment?: 'stretch' | 'start' | 'center' | 'end' | 'baseline' | string;
    interiorMargin?: { top: number; left: number; bottom: number; right: number };
    minimumCrossAxisSize?: number;
    collapseMargins?: unknown;
    includeHostInsetsInLayout?: unknown;
    ignoreDefaultMainAxisMargins?: unknown;
    flexAllocationOrder?: 'normal' | 'reverse' | string;
  }

  interface ChildLayout {
    view: View;
    bounds?: Rectangle;
    visible?: unknown;
  }

  interface ProposedLayout {
    size: Size;
    childLayouts?: ChildLayout[];
  }

  interface ScriptLayoutOptions {
    /** Places the children; `room` has Infinity for a side without bound. */
    calculateProposedLayout(room: Size): ProposedLayout;
  }

  interface ViewEvents {
    'bounds-changed': (event: EmitterEvent) => void;
  }

  /** A rectangle in a window's tree of views. Main process only. */
  class View {
    constructor();

    on<E extends keyof ViewEvents>(event: E, listener: ViewEvents[E]): this;
    on(event: string | symbol, listener: Listener): this;
    once<E extends keyof ViewEvents>(event: E, listener: ViewEvents[E]): this;
    once(event: string | symbol, listener: Listener): this;
    addListener<E extends keyof ViewEvents>(event: E, listener: ViewEvents[E]): this;
    addListener(event: string | symbol, listener: Listener): this;
    off<E extends keyof ViewEvents>(event: E, listener: ViewEvents[E]): this;
    off(event: string | symbol, listener: Listener): this;
    removeListener<E extends keyof ViewEvents>(event: E, listener: ViewEvents[E]): this;
    removeListener(event: string | symbol, listener: Listener): this;

    addChildView(view: View, position?: number): void;
    removeChildView(view: View): void;
    readonly children: View[];
    setBounds(bounds: Rectangle): void;
    getBounds(): Rectangle;
    setBackgroundColor(color?: string): void;
    setBorderRadius(radius: number): void;
    setLayout(options: FlexLayoutOptions | ScriptLayoutOptions): void;
    setVisible(visible: unknown): void;
    getVisible(): boolean;
  }
  // An EventEmitter (its instances, not the class itself).
  interface View extends EventEmitter {}

  /** A view that shows an image. Main process only. */
  class ImageView extends View {
    constructor();
    setImage(image: NativeImage | string | null | undefined): void;
  }

  interface WebContentsViewOptions {
    /** The options of the page the view makes (hidden unless `visible` is true). */
    page?: PageOptions;
    /** Shows this page instead. */
    contents?: WebContents;
  }

  /** A view that shows a page. Main process only. */
  class WebContentsView extends View {
    constructor(options?: WebContentsViewOptions);
    /** The page; null once it is gone. */
    readonly contents: WebContents | null;
  }

  // ---------------------------------------------------------------------
  // Pages (main process only)

  /** The options of a page (docs/api/page-options.md). */
  interface PageOptions {
    preload?: string;
    isolation?: boolean;
    node?: boolean;
    nodeInSubframes?: boolean;
    nodeInWorkers?: boolean;
    sandbox?: boolean;
    plugins?: boolean;
    javascript?: boolean;
    webgl?: boolean;
    webSecurity?: boolean;
    allowRunningInsecureContent?: boolean;
    blockNewWindows?: boolean;
    contentPermissionChecks?: boolean;
    bypassWindowShortcuts?: boolean;
    localScriptPath?: string;
    backgroundColor?: string;
    transparent?: boolean;
    partition?: string;
    visible?: boolean;
    zoom?: number;
  }

  type WebContentsKind = 'window' | 'view' | 'guest' | 'backgroundPage';
  type SavePageType = 'htmlOnly' | 'htmlComplete' | 'mhtml';

  interface WebContentsOptions extends PageOptions {
    kind?: WebContentsKind;
    /** For a guest: the page that embeds it. */
    embedder?: WebContents | null;
  }

  interface Referrer {
    url: string;
    policy?: string;
  }

  type UploadRecord =
      | { type: 'rawData'; bytes: Buffer }
      | { type: 'file'; filePath: string; offset?: number; length?: number };

  interface LoadUrlOptions {
    referrer?: string | Referrer;
    userAgent?: string;
    extraHeaders?: string;
    postData?: UploadRecord[];
    baseUrlForDataUrl?: string;
    reloadBypassingCache?: boolean;
  }

  interface HistoryEntry {
    url: string;
    title: string;
    pageState?: string;
  }

  type WindowDisposition =
      | 'new-foreground-page' | 'new-popup' | 'current-page' | 'existing-page'
      | 'new-background-page' | 'new-window' | 'save-to-disk' | 'other';

  interface KeyboardInput {
    type: 'keyDown' | 'keyUp' | 'rawKeyDown' | 'char';
    key: string;
    code: string;
    isAutoRepeat: boolean;
    isComposing: boolean;
    shift: boolean;
    control: boolean;
    alt: boolean;
    meta: boolean;
    location: number;
    modifiers: string[];
    rawBitmask: number;
  }

  /** What `input-event` reports: a key event as the keyboard events do, else the event's type and modifiers. */
  type WidgetInput =
      | KeyboardInput
      | { type: string; modifiers: string[]; rawBitmask: number };

  /** A frame's request to register or remove a protocol handler (`protocol-handler-requested`). */
  interface ProtocolHandlerRequest {
    frame: WebFrame | null;
    requestKind: 'register' | 'unregister' | 'unknown';
    scheme: string;
    url: string;
  }

  interface ConsoleMessage {
    level: 'debug' | 'info' | 'warning' | 'error';
    message: string;
    lineNumber: number;
    sourceId: string;
  }

  type RenderProcessGoneReason = 'clean-exit' | 'abnormal-exit' | 'killed' | 'crashed' | 'oom';

  /** The event object of a navigation event (it carries the arguments too). */
  interface NavigationEvent extends EmitterEvent {
    readonly url: string;
    readonly isSameDocument: boolean;
    readonly isMainFrame: boolean;
    readonly processId: number;
    readonly routingId: number;
  }

  /** The event object of the native page-message events (`ipc-*`). */
  interface PageIpcEvent extends EmitterEvent {
    readonly kind: 'frame';
    readonly frame?: WebFrame | null;
    readonly processId?: number;
    readonly frameRoutingId?: number;
    readonly frameTreeNodeId?: number;
  }

  /** The event object of `ipc-invoke` and `ipc-message-sync`. */
  interface PageIpcCallEvent extends PageIpcEvent {
    readonly replyChannel: { sendReply(value: CloneableValue): boolean };
  }

  type NavigationListener = (
      event: NavigationEvent, url: string, isSameDocument: boolean, isMainFrame: boolean,
      processId: number, routingId: number) => void;

  interface WebContentsEvents {
    'did-start-loading': (event: EmitterEvent) => void;
    'did-start-navigation': NavigationListener;
    'did-redirect-navigation': NavigationListener;
    'will-frame-navigate': NavigationListener;
    'will-navigate': NavigationListener;
    'will-redirect': NavigationListener;
    'did-fail-navigation': (
        event: EmitterEvent, code: number, description: string, url: string,
        isMainFrame: boolean, processId: number, routingId: number) => void;
    'did-fail-load': (
        event: EmitterEvent, code: number, description: string, url: string,
        isMainFrame: boolean, processId?: number, routingId?: number) => void;
    'did-frame-navigate': (
        event: EmitterEvent, url: string, httpResponseCode: number, httpStatusText: string,
        isMainFrame: boolean, processId: number, routingId: number) => void;
    'did-navigate': (
        event: EmitterEvent, url: string, httpResponseCode: number, httpStatusText: string) => void;
    'did-navigate-in-page': (
        event: EmitterEvent, url: string, isMainFrame: boolean, processId: number,
        routingId: number) => void;
    'page-title-updated': (event: EmitterEvent, title: string, explicitSet: boolean) => void;
    'dom-ready': (event: EmitterEvent) => void;
    'did-frame-finish-load': (
        event: EmitterEvent, isMainFrame: boolean, processId: number, routingId: number) => void;
    'did-finish-load': (event: EmitterEvent) => void;
    'did-stop-loading': (event: EmitterEvent) => void;
    'console-message': (event: EmitterEvent, message: ConsoleMessage) => void;
    'page-favicon-updated': (event: EmitterEvent, favicons: string[]) => void;
    'did-change-theme-color': (event: EmitterEvent, color: string | null) => void;
    'render-process-gone': (
        event: EmitterEvent, details: { reason: RenderProcessGoneReason; exitCode: number }) => void;
    'will-prevent-unload': (event: EmitterEvent) => void;
    'close': (event: EmitterEvent) => void;
    'destroyed': (event: EmitterEvent) => void;
    'enter-html-full-screen': (event: EmitterEvent) => void;
    'leave-html-full-screen': (event: EmitterEvent) => void;
    'found-in-page': (event: EmitterEvent, result: FoundInPageResult) => void;
    'did-attach': (event: EmitterEvent) => void;
    'window-open-requested': (
        event: EmitterEvent, url: string, frameName: string, features: string,
        disposition: WindowDisposition, referrer: Referrer, postBody: null) => void;
    'new-window-requested': (
        event: EmitterEvent, contents: WebContents, disposition: WindowDisposition,
        userGesture: boolean, x: number, y: number, width: number, height: number, url: string,
        frameName: string, referrer: Referrer, features: string, postBody: null) => void;
    'open-url-requested': (
        event: EmitterEvent, url: string, frameName: string, disposition: WindowDisposition,
        features: string, referrer: Referrer, postBody: null) => void;
    'before-keyboard-event': (event: EmitterEvent, input: KeyboardInput) => void;
    'unhandled-keyboard-event': (event: EmitterEvent, input: KeyboardInput) => void;
    'bounds-requested': (event: EmitterEvent, bounds: Rectangle) => void;
    'frame-created': (event: EmitterEvent, details: { frame: WebFrame | null }) => void;
    'frame-deleted': (event: EmitterEvent, processId: number) => void;
    'main-frame-replaced': (event: EmitterEvent, processId: number) => void;
    'navigation-entry-committed': (
        event: EmitterEvent, url: string, isSameDocument: boolean, didReplaceEntry: boolean) => void;
    'first-visible-content': (event: EmitterEvent) => void;
    'cursor-changed': (
        event: EmitterEvent, type: string, image?: NativeImage, scale?: number, size?: Size,
        hotspot?: Point) => void;
    'input-event': (event: EmitterEvent, input: WidgetInput) => void;
    'protocol-handler-requested': (
        event: EmitterEvent, details: ProtocolHandlerRequest, reply: (answer: boolean) => void) => void;
    'persistent-storage-requested': (event: EmitterEvent) => void;
    'page-badge-changed': (event: EmitterEvent, badge: { count: number }) => void;
    'preferred-size-changed': (event: EmitterEvent, size: Size) => void;
    'extension-requested': (event: EmitterEvent) => void;
    'zoom-changed': (event: EmitterEvent, details: ZoomChange) => void;
    /** A frame of this page posted on `channel`, before the listeners of `messages` run. */
    'message': (event: MessageEvent, channel: string, ...args: any[]) => void;
    'ipc-message': (
        event: PageIpcEvent, internal: boolean, channel: string, value: CloneableValue) => void;
    'ipc-invoke': (
        event: PageIpcCallEvent, internal: boolean, channel: string, value: CloneableValue) => void;
    'ipc-message-sync': (
        event: PageIpcCallEvent, internal: boolean, channel: string, value: CloneableValue) => void;
    'ipc-message-ports': (
        event: PageIpcEvent, internal: false, channel: string, value: CloneableValue,
        ports: PortEnd[]) => void;
    'ipc-message-host': (event: PageIpcEvent, channel: string, value: CloneableValue) => void;
  }

  /** The object of a page's session (no members of its own yet). */
  interface Session extends EventEmitter {}

  /** The final result of a findInPage search. */
  interface FoundInPageResult {
    requestId: number;
    matches: number;
    /** Always empty: pages have no layout. */
    selectionArea: { x: number; y: number; width: number; height: number };
    activeMatchOrdinal: number;
    finalUpdate: boolean;
  }

  interface FindInPageOptions {
    forward?: boolean;
    findNext?: boolean;
    matchCase?: boolean;
  }

  type InputEventDescription =
    | { type: 'mouseDown' | 'mouseUp' | 'mouseMove' | 'mouseEnter' | 'mouseLeave' | 'contextMenu';
        x: number; y: number; button?: 'left' | 'middle' | 'right'; clickCount?: number;
        globalX?: number; globalY?: number; movementX?: number; movementY?: number;
        modifiers?: string[] }
    | { type: 'mouseWheel'; x: number; y: number; deltaX?: number; deltaY?: number;
        wheelTicksX?: number; wheelTicksY?: number; accelerationRatioX?: number;
        accelerationRatioY?: number; hasPreciseScrollingDeltas?: boolean; canScroll?: boolean;
        modifiers?: string[] }
    | { type: 'rawKeyDown' | 'keyDown' | 'keyUp' | 'char'; keyCode: string;
        skipIfUnhandled?: boolean; modifiers?: string[] };

    /** A page and its history. Main process only. */
  class WebContents {
    constructor(options?: WebContentsOptions);
    static fromId(id: number): WebContents | null;
    static fromFrame(frame: WebFrame): WebContents | null;
    static getAllWebContents(): WebContents[];
    static fromDevToolsTargetId(id: string): WebContents | null;

    on<E extends keyof WebContentsEvents>(event: E, listener: WebContentsEvents[E]): this;
    on(event: string | symbol, listener: Listener): this;
    once<E extends keyof WebContentsEvents>(event: E, listener: WebContentsEvents[E]): this;
    once(event: string | symbol, listener: Listener): this;
    addListener<E extends keyof WebContentsEvents>(event: E, listener: WebContentsEvents[E]): this;
    addListener(event: string | symbol, listener: Listener): this;
    off<E extends keyof WebContentsEvents>(event: E, listener: WebContentsEvents[E]): this;
    off(event: string | symbol, listener: Listener): this;
    removeListener<E extends keyof WebContentsEvents>(event: E, listener: WebContentsEvents[E]): this;
    removeListener(event: string | symbol, listener: Listener): this;

    readonly id: number;
    readonly mainFrame: WebFrame | null;
    readonly session: Session;
    /** The page this guest page is attached to, or null. */
    readonly hostWebContents: WebContents | null;
    attachToEmbedder(embedder: WebContents, frameRoutingId: number): void;
    isDestroyed(): boolean;
    destroy(): void;
    close(options?: { waitForBeforeUnload?: boolean }): void;
    loadUrl(url: string, options?: LoadUrlOptions): void;
    reload(): void;
    reloadBypassingCache(): void;
    stopLoading(): void;
    downloadUrl(url: string, options?: { requestHeaders?: Record<string, string> }): void;
    /** Saves the page to the absolute `path`; the format name is compared without regard to ASCII case. */
    savePage(path: string, saveType: SavePageType): Promise<void>;
    getUrl(): string;
    getTitle(): string;
    isLoading(): boolean;
    shouldShowLoadingIndicator(): boolean;
    isAwaitingMainResponse(): boolean;
    getProcessId(): number;
    getOsProcessId(): number;
    equals(contents: WebContents): boolean;
    canGoBack(): boolean;
    canGoForward(): boolean;
    goBack(): void;
    goForward(): void;
    canGoToOffset(offset: number): boolean;
    goToOffset(offset: number): void;
    hasHistoryIndex(index: number): boolean;
    goToIndex(index: number): void;
    getActiveHistoryIndex(): number;
    getHistoryLength(): number;
    getHistoryEntryAt(index: number): HistoryEntry | null;
    getAllHistoryEntries(): HistoryEntry[];
    removeHistoryEntryAt(index: number): boolean;
    clearHistory(): void;
    setUserAgent(userAgent: string): void;
    getUserAgent(): string;
    setChildPageOptions(options: PageOptions): void;
    /** The page, or its part in `rect` (DIPs), as an image. */
    capturePage(rect?: Rectangle, options?: { stayHidden?: boolean; stayAwake?: boolean }): Promise<NativeImage>;
    /** Runs `callback` with each frame the page shows; replaces a subscription before. */
    beginFrameSubscription(callback: (image: NativeImage, dirtyRect: Rectangle) => void): void;
    beginFrameSubscription(onlyDirty: boolean, callback: (image: NativeImage, dirtyRect: Rectangle) => void): void;
    endFrameSubscription(): void;
    getBackgroundThrottling(): boolean;
    setBackgroundThrottling(allowed: boolean): void;
    restoreHistory(index: number, entries: HistoryEntry[]): void;
    setZoomLevel(level: number): void;
    getZoomLevel(): number;
    /** At least 0.25. */
    setZoomFactor(factor: number): void;
    getZoomFactor(): number;
    /** Posts a message to the page's main frame (its `messages.on` listeners). */
    post(channel: string, ...args: CloneableValue[]): void;
    /** A stand-in object for now, the same on every read. */
    readonly debugger: object;
    getType(): WebContentsTypeName;
    getFrameCount(): number;
    getOwnerWindow(): Window | null;
    setOwnerWindow(window?: Window | null): void;
    adoptOwnerWindowOf(contents: WebContents | null): void;
    getNativeWindowHandle(): Buffer;
    getWebRtcIpPolicy(): WebRtcIpPolicy;
    setWebRtcIpPolicy(policy: WebRtcIpPolicy): void;
    getWebRtcUdpPortRange(): PortRange;
    setWebRtcUdpPortRange(range: PortRange): void;
    registerCaptureSource(requester: WebContents): string;
    setAudioMuted(muted: boolean): void;
    isAudioMuted(): boolean;
    isAudible(): boolean;
    setWindowShortcutsBypassed(bypassed: boolean): void;
    getLocalScriptPath(): string | null;
    getLastPreferences(): Record<string, boolean | string> | null;
    setImageAnimationPolicy(policy: 'animate' | 'animateOnce' | 'noAnimation'): void;
    enableDeviceEmulation(parameters: DeviceEmulationParameters): void;
    disableDeviceEmulation(): void;
    isCrashed(): boolean;
    forceCrashRenderer(): void;
    getRendererProcessInfo(): Promise<{ residentSet: number; private: number; shared: number }>;
    writeRendererDump(path: string | null | undefined): Promise<void>;
    startPainting(): void;
    stopPainting(): void;
    isPainting(): boolean;
    setFrameRate(rate: number): void;
    getFrameRate(): number;
    invalidate(): void;
  }

  type WebContentsTypeName =
      'window' | 'browserView' | 'webview' | 'backgroundPage' | 'remote' | 'offscreen';
  type WebRtcIpPolicy =
      'default' | 'publicAndPrivateInterfaces' | 'publicInterfaceOnly' | 'disableNonProxiedUdp';

  interface PortRange {
    minPort: number;
    maxPort: number;
  }

  interface DeviceEmulationParameters {
    screenPosition?: 'desktop' | 'mobile';
    screenSize?: { width: number; height: number };
    viewPosition?: { x: number; y: number };
    viewSize?: { width: number; height: number };
    deviceScaleFactor?: number;
    scale?: number;
    undo(): void;
    redo(): void;
    cut(): void;
    copy(): void;
    paste(): void;
    pasteAndMatchStyle(): void;
    delete(): void;
    selectAll(): void;
    unselect(): void;
    deleteForward(): void;
    moveToStart(): void;
    moveToEnd(): void;
    adjustSelection(adjustment?: { start?: number; end?: number }): void;
    replace(text: string): void;
    replaceMisspelling(text: string): void;
    findInPage(text: string, options?: FindInPageOptions): number;
    stopFindInPage(action: 'clearSelection' | 'keepSelection' | 'activateSelection'): void;
    copyImageAt(x: number, y: number): void;
    focus(): void;
    isFocused(): boolean;
    isBeingCaptured(): boolean;
    readonly focusedFrame: WebFrame | null;
    sendInputEvent(input: InputEventDescription): void;
    startDrag(item: { file?: string; files?: string[]; icon: NativeImage | string }): void;
  }
  // An EventEmitter (its instances, not the class itself).
  interface WebContents extends EventEmitter {}

  /** What "zoom-changed" tells. */
  interface ZoomChange {
    oldLevel: number;
    newLevel: number;
    /** A level of this page alone, not stored for its host. */
    temporary: boolean;
    mode: 'default' | 'isolated' | 'manual' | 'disabled';
  }

  interface WebFrameEvents {
    'dom-ready': (event: EmitterEvent) => void;
  }

  /** One frame of a page. Main process only; never made with `new`. */
  class WebFrame {
    private constructor();
    static fromIds(processId: number, routingId: number): WebFrame | undefined;
    static findByIds(processId: number, routingId: number): WebFrame | null;
    static findByFrameTreeNodeId(id: number): WebFrame | null;

    on<E extends keyof WebFrameEvents>(event: E, listener: WebFrameEvents[E]): this;
    on(event: string | symbol, listener: Listener): this;
    once<E extends keyof WebFrameEvents>(event: E, listener: WebFrameEvents[E]): this;
    once(event: string | symbol, listener: Listener): this;
    addListener<E extends keyof WebFrameEvents>(event: E, listener: WebFrameEvents[E]): this;
    addListener(event: string | symbol, listener: Listener): this;
    off<E extends keyof WebFrameEvents>(event: E, listener: WebFrameEvents[E]): this;
    off(event: string | symbol, listener: Listener): this;
    removeListener<E extends keyof WebFrameEvents>(event: E, listener: WebFrameEvents[E]): this;
    removeListener(event: string | symbol, listener: Listener): this;

    isDisposed(): boolean;
    readonly detached: boolean;
    readonly frameTreeNodeId: number;
    readonly processId: number;
    readonly osProcessId: number;
    readonly routingId: number;
    readonly url: string;
    readonly origin: string;
    readonly top: WebFrame;
    readonly parent: WebFrame | null;
    readonly frames: WebFrame[];
    readonly framesInSubtree: WebFrame[];
    readonly name: string;
    readonly visibilityState: 'visible' | 'hidden';
    readonly lifecycleState: 'active' | 'pending-commit' | '';
    executeJavaScript(code: string, userGesture?: boolean): Promise<any>;
    collectJavaScriptCallStack(): Promise<string | null>;
    send(internal: unknown, channel: string, value: CloneableValue): void;
    postMessage(channel: string, message: CloneableValue, transfer?: PortEnd[]): void;
    /** Posts a message to this frame's document (its `messages.on` listeners). */
    post(channel: string, ...args: CloneableValue[]): void;
  }
  // An EventEmitter (its instances, not the class itself).
  interface WebFrame extends EventEmitter {}

  // ---------------------------------------------------------------------
  // Messages between pages and the main script

  /**
   * The event object of a `messages` listener. In the main process it names
   * the sender; in a page it carries the ports the main process sent.
   */
  interface MessageEvent {
    /** Main process only: the sending page. */
    readonly contents: WebContents;
    /** Main process only: the sending frame (made on first read). */
    readonly frame: WebFrame | null;
    /** Main process only: the sender's renderer process id (undefined when its frame went first). */
    readonly processId: number | undefined;
    /** Main process only: the sender's frame routing id (the same). */
    readonly frameRoutingId: number | undefined;
    /** Main process only: the ports the page transferred, as PortEnds. */
    readonly transferred: PortEnd[];
    /** Pages only: the channel the message came on. */
    readonly channel: string;
    /** Pages only: the ports the main process transferred. */
    readonly ports: MessagePort[];
  }

  type MessageListener = (event: MessageEvent, ...args: any[]) => void;

  interface Messages {
    /** Listens to a channel: posts from any page (main process), or from the main process (pages). */
    on(channel: string, listener: MessageListener): this;
    once(channel: string, listener: MessageListener): this;
    off(channel: string, listener: MessageListener): this;

    /** Main process only: the one answerer of `request` and `requestSync` on `channel`. */
    answer(channel: string, answerer: (event: MessageEvent, ...args: any[]) => unknown): void;
    /** Main process only: removes the channel's answerer; whether there was one. */
    stopAnswering(channel: string): boolean;

    /** Pages only: one-way to the main process. */
    post(channel: string, ...args: CloneableValue[]): void;
    /** Pages only: the answer of the main process's answerer on `channel`. */
    request(channel: string, ...args: CloneableValue[]): Promise<any>;
    /** Pages only: the answer, blocking the page until it comes (a last resort). */
    requestSync(channel: string, ...args: CloneableValue[]): any;
    /** Pages only: one-way to the page's embedder (guest pages). */
    postToHost(channel: string, ...args: CloneableValue[]): void;
    /** Pages only: `message` with the `MessagePort`s of `ports` transferred. */
    postWithPorts(channel: string, message: CloneableValue, ports?: MessagePort[]): void;
  }

  /** Pages only: publishing values from an isolated preload into the page's main world. */
  interface Bridge {
    /** Puts `value` on the page's `window[key]`, read-only. */
    publish(key: string, value: unknown): void;
  }

  /** One script of PageFrame.runScriptInWorld(). */
  interface WorldScript {
    scriptText: string;
    scriptUrl?: string;
  }

  /** When a script in a world runs: later, or later with the load event waiting for it. */
  type WorldScriptTiming = 'asynchronous' | 'asyncHoldingLoad';

  type ScriptCallback = (result: any, error: any) => void;

  /** Pages only: this frame's runtime object, and the frames related to it. */
  interface PageFrame {
    readonly frameRoutingId: number;
    readonly parentFrame: PageFrame | null;
    readonly topFrame: PageFrame | null;
    readonly openerFrame: PageFrame | null;
    readonly firstChildFrame: PageFrame | null;
    readonly nextSiblingFrame: PageFrame | null;
    frameByRoutingId(id: number): PageFrame | null;
    frameOfElement(selector: string): PageFrame | null;
    frameIdForObject(object: object): number;
    assignFrameName(name: string): void;
    applyZoomLevel(level: number): void;
    readZoomLevel(): number;
    applyZoomFactor(factor: number): void;
    readZoomFactor(): number;
    setPinchZoomRange(minimum: number, maximum: number): void;
    readPagePreference(key: 'isWebView' | 'hiddenPage' | 'extraPageFlag' | 'guestViewTag' | string): boolean | null;
    typeText(text: string): void;
    injectStyleText(text: string, options?: { cssOrigin?: 'author' | 'user' }): string;
    retractStyleText(key: string): void;
    memoryCacheStats(): Record<'images' | 'cssStyleSheets' | 'scripts' | 'xslStyleSheets' | 'fonts' | 'other',
                               { count: number; size: number; decodedSize: number }>;
    purgeMemoryCache(): void;
    runScript(source: string, callback?: ScriptCallback): Promise<any>;
    runScript(source: string, userGesture: boolean, callback?: ScriptCallback): Promise<any>;
    runScriptInWorld(worldId: number, sources: WorldScript[], callback?: ScriptCallback): Promise<any>;
    runScriptInWorld(worldId: number, sources: WorldScript[], userGesture: boolean,
                     callback?: ScriptCallback): Promise<any>;
    runScriptInWorld(worldId: number, sources: WorldScript[], userGesture: boolean,
                     timing: WorldScriptTiming, callback?: ScriptCallback): Promise<any>;
    configureWorld(worldId: number,
                   settings: { worldOrigin?: string; worldPolicy?: string; name?: string }): void;
    evalPermitted(): boolean;
    /** The runtime's own use (the guest-view element's definition). */
    allowEmbedderElements(object: object, definer: () => void): void;
    /** Makes `provider` the spell checker of this frame's editable fields (and its sub-frames'). */
    installSpellingProvider(language: string, provider: SpellingProvider): void;
    /** Whether the frame's provider judges `word` misspelled. */
    isSpellingError(word: string): boolean;
    /** Replacements for `word` (none without a system dictionary). */
    spellingSuggestions(word: string): string[];
  }

  /** Pages only: a page script's spell checker, for PageFrame.installSpellingProvider(). */
  interface SpellingProvider {
    /** Called with the distinct words of a text; answers with the misspelled ones, now or later. */
    checkWords(words: string[], callback: (misspelled: string[]) => void): void;
  }

  /** Pages only: page utilities. */
  interface PageUtils {
    /** The path on disk of a File the user chose; "" for one made by script. */
    pathForFile(file: Blob): string;
  }

  // ---------------------------------------------------------------------
  // Message ports and utility processes

  /** The event of a port's or a utility process's `message`. */
  interface PortMessageEvent {
    data: any;
    ports: PortEnd[];
  }

  interface PortEndEvents {
    'message': (event: PortMessageEvent) => void;
    'close': () => void;
  }

  /** One end of an entangled pair of message ports. Main process and utility processes. */
  class PortEnd {
    private constructor();

    on<E extends keyof PortEndEvents>(event: E, listener: PortEndEvents[E]): this;
    on(event: string | symbol, listener: Listener): this;
    once<E extends keyof PortEndEvents>(event: E, listener: PortEndEvents[E]): this;
    once(event: string | symbol, listener: Listener): this;
    addListener<E extends keyof PortEndEvents>(event: E, listener: PortEndEvents[E]): this;
    addListener(event: string | symbol, listener: Listener): this;
    off<E extends keyof PortEndEvents>(event: E, listener: PortEndEvents[E]): this;
    off(event: string | symbol, listener: Listener): this;
    removeListener<E extends keyof PortEndEvents>(event: E, listener: PortEndEvents[E]): this;
    removeListener(event: string | symbol, listener: Listener): this;

    postMessage(message?: CloneableValue, transfer?: PortEnd[]): void;
    start(): void;
    close(): void;
  }
  // An EventEmitter (its instances, not the class itself).
  interface PortEnd extends EventEmitter {}

  /** Main process and utility processes: two new entangled, paused ports. */
  function createPortPair(): { port1: PortEnd; port2: PortEnd };

  type StandardStreamMode = 'pipe' | 'inherit' | 'ignore';

  interface UtilityProcessOptions {
    scriptPath: string;
    args?: string[];
    settings?: {
      environment?: Record<string, string>;
      nodeArguments?: string[];
      serviceLabel?: string;
      workingDirectory?: string;
      standardStreams?: StandardStreamMode | StandardStreamMode[];
      forwardAuthChallenges?: boolean;
    };
  }

  type UtilityExitStatus =
      'clean-exit' | 'abnormal-exit' | 'killed' | 'crashed' | 'launch-failed';

  interface UtilityProcessEvents {
    'stdout-ready': (fd: number) => void;
    'stderr-ready': (fd: number) => void;
    'spawn': (pid: number) => void;
    'message': (event: PortMessageEvent) => void;
    'fatal-error': (label: string, location: string, report: string) => void;
    'exit': (code: number, status: UtilityExitStatus) => void;
  }

  /** A utility process; made by createUtilityProcess(). Main process only. */
  class UtilityProcess {
    private constructor();

    on<E extends keyof UtilityProcessEvents>(event: E, listener: UtilityProcessEvents[E]): this;
    on(event: string | symbol, listener: Listener): this;
    once<E extends keyof UtilityProcessEvents>(event: E, listener: UtilityProcessEvents[E]): this;
    once(event: string | symbol, listener: Listener): this;
    addListener<E extends keyof UtilityProcessEvents>(event: E, listener: UtilityProcessEvents[E]): this;
    addListener(event: string | symbol, listener: Listener): this;
    off<E extends keyof UtilityProcessEvents>(event: E, listener: UtilityProcessEvents[E]): this;
    off(event: string | symbol, listener: Listener): this;
    removeListener<E extends keyof UtilityProcessEvents>(event: E, listener: UtilityProcessEvents[E]): this;
    removeListener(event: string | symbol, listener: Listener): this;

    postMessage(message?: CloneableValue, transfer?: PortEnd[]): void;
    kill(): boolean;
    readonly pid: number | undefined;
    readonly stdout: Readable | null;
    readonly stderr: Readable | null;
  }
  // An EventEmitter (its instances, not the class itself).
  interface UtilityProcess extends EventEmitter {}

  /** Main process only, once the application has launched. */
  function createUtilityProcess(options: UtilityProcessOptions): UtilityProcess;

  interface ParentPortEvents {
    'message': (event: PortMessageEvent) => void;
  }

  /** A utility process's end of the channel to the main process. */
  interface ParentPort extends EventEmitter {
    on<E extends keyof ParentPortEvents>(event: E, listener: ParentPortEvents[E]): this;
    on(event: string | symbol, listener: Listener): this;
    once<E extends keyof ParentPortEvents>(event: E, listener: ParentPortEvents[E]): this;
    once(event: string | symbol, listener: Listener): this;
    addListener<E extends keyof ParentPortEvents>(event: E, listener: ParentPortEvents[E]): this;
    addListener(event: string | symbol, listener: Listener): this;
    off<E extends keyof ParentPortEvents>(event: E, listener: ParentPortEvents[E]): this;
    off(event: string | symbol, listener: Listener): this;
    removeListener<E extends keyof ParentPortEvents>(event: E, listener: ParentPortEvents[E]): this;
    removeListener(event: string | symbol, listener: Listener): this;
    postMessage(message?: CloneableValue, transfer?: PortEnd[]): void;
    start(): void;
    pause(): void;
  }

  // ---------------------------------------------------------------------
  // Menus (main process only)

  type MenuItemType = 'normal' | 'separator' | 'submenu' | 'checkbox' | 'radio';
  type MenuItemRole = 'close' | 'minimize' | 'togglefullscreen' | 'quit';

  interface MenuItemOptions {
    type?: MenuItemType;
    label?: string;
    sublabel?: string;
    toolTip?: string;
    accelerator?: string;
    registerAccelerator?: boolean;
    acceleratorWorksWhenHidden?: boolean;
    icon?: NativeImage | string | null;
    enabled?: boolean;
    visible?: boolean;
    checked?: boolean;
    submenu?: Menu | Array<MenuItemOptions | MenuItem>;
    click?: (menuItem: MenuItem, window: Window | undefined, event: MenuClickModifiers) => void;
    role?: MenuItemRole;
    id?: string;
  }

  interface MenuClickModifiers {
    shiftKey: boolean;
    ctrlKey: boolean;
    altKey: boolean;
    metaKey: boolean;
  }

  /** One item of a menu. Main process only. */
  class MenuItem {
    constructor(options: MenuItemOptions);
    type: MenuItemType;
    label: string;
    sublabel: string;
    toolTip: string;
    accelerator: string | undefined;
    registerAccelerator: boolean;
    acceleratorWorksWhenHidden: boolean;
    icon: NativeImage | string | null;
    enabled: boolean;
    visible: boolean;
    checked: boolean;
    submenu: Menu | undefined;
    click: ((menuItem: MenuItem, window: Window | undefined, event: MenuClickModifiers) => void) | undefined;
    role: MenuItemRole | undefined;
    id: string | null;
    readonly commandId: number;
    readonly menu: Menu | null;
  }

  type MenuSourceType =
      | 'none' | 'mouse' | 'keyboard' | 'touch' | 'touchMenu' | 'longPress'
      | 'longTap' | 'touchHandle' | 'stylus' | 'adjustSelection' | 'adjustSelectionReset';

  interface PopupOptions {
    window?: Window;
    x?: number;
    y?: number;
    positioningItem?: number;
    sourceType?: MenuSourceType;
    callback?: () => void;
  }

  interface MenuItemDescription {
    commandId: number;
    label: string;
    sublabel: string;
    toolTip: string;
    checked: boolean;
    enabled: boolean;
    visible: boolean;
    acceleratorWorksWhenHidden: boolean;
    acceleratorText: string;
  }

  interface MenuEvents {
    'menu-will-show': (event: EmitterEvent) => void;
    'menu-will-close': (event: EmitterEvent) => void;
  }

  /** A list of menu items: a window's menu or a context menu. Main process only. */
  class Menu {
    constructor();
    static buildFromTemplate(template: Array<MenuItemOptions | MenuItem>): Menu;

    on<E extends keyof MenuEvents>(event: E, listener: MenuEvents[E]): this;
    on(event: string | symbol, listener: Listener): this;
    once<E extends keyof MenuEvents>(event: E, listener: MenuEvents[E]): this;
    once(event: string | symbol, listener: Listener): this;
    addListener<E extends keyof MenuEvents>(event: E, listener: MenuEvents[E]): this;
    addListener(event: string | symbol, listener: Listener): this;
    off<E extends keyof MenuEvents>(event: E, listener: MenuEvents[E]): this;
    off(event: string | symbol, listener: Listener): this;
    removeListener<E extends keyof MenuEvents>(event: E, listener: MenuEvents[E]): this;
    removeListener(event: string | symbol, listener: Listener): this;

    readonly items: MenuItem[];
    append(menuItem: MenuItem): void;
    insert(position: number, menuItem: MenuItem): void;
    getMenuItemById(id: string): MenuItem | null;
    popup(options?: PopupOptions): void;
    closePopup(window?: Window): void;
    describeItems(): MenuItemDescription[];
  }
  // An EventEmitter (its instances, not the class itself).
  interface Menu extends EventEmitter {}

  // ---------------------------------------------------------------------
  // Clipboard, images, shell (main process only)

  /** `'selection'` names the selection buffer; anything else the copy-paste buffer. */
  type ClipboardBuffer = 'selection' | 'clipboard' | string;

  interface ClipboardData {
    text?: string;
    bookmark?: string;
    rtf?: string;
    html?: string;
    image?: NativeImage | string | null;
  }

  interface Clipboard {
    writeText(text: string, buffer?: ClipboardBuffer): void;
    writeHtml(markup: string, buffer?: ClipboardBuffer): void;
    writeRtf(rtf: string, buffer?: ClipboardBuffer): void;
    writeBookmark(title: string, url: string, buffer?: ClipboardBuffer): void;
    writeImage(image: NativeImage | string | null | undefined, buffer?: ClipboardBuffer): void;
    writeBuffer(format: string, data: Buffer | ArrayBufferView, buffer?: ClipboardBuffer): void;
    write(data: ClipboardData, buffer?: ClipboardBuffer): void;
    writeFilePaths(paths: Array<string | null>): void;
    writeFindText(text: string): void;
    clear(buffer?: ClipboardBuffer): void;
    readText(buffer?: ClipboardBuffer): string;
    readHtml(buffer?: ClipboardBuffer): string;
    readRtf(buffer?: ClipboardBuffer): string;
    readBookmark(): { title: string; url: string };
    readImage(buffer?: ClipboardBuffer): NativeImage;
    readBuffer(format: string): Buffer;
    read(format: string): string;
    readFindText(): string;
    availableFormats(buffer?: ClipboardBuffer): string[];
    has(format: string, buffer?: ClipboardBuffer): boolean;
  }

  interface BitmapOptions {
    width: number;
    height: number;
    scaleFactor?: number;
  }

  interface ScaleOptions {
    scaleFactor?: number;
  }

  /** An image: one bitmap per scale factor (made by `nativeImage`). */
  interface NativeImage {
    toPng(options?: ScaleOptions): Buffer;
    toJpeg(quality: number): Buffer;
    toBitmap(options?: ScaleOptions): Buffer;
    getBitmap(options?: ScaleOptions): Buffer;
    getScaleFactors(): number[];
    getNativeHandle(): never;
    toDataUrl(options?: ScaleOptions): string;
    isEmpty(): boolean;
    getSize(scaleFactor?: number): Size;
    getAspectRatio(scaleFactor?: number): number;
    resize(options: { width?: number; height?: number; quality?: 'good' | 'better' | 'best' | string },
           scale?: ScaleOptions): NativeImage;
    crop(rect: Rectangle): NativeImage;
    addRepresentation(options: {
      scaleFactor?: number; buffer?: Buffer | ArrayBufferView; width?: number; height?: number;
      dataUrl?: string;
    }): void;
    setTemplateImage(flag: boolean): void;
    isTemplateImage(): boolean;
    templateImage: boolean;
  }

  interface NativeImageFactory {
    createEmpty(): NativeImage;
    createFromPath(path: string | null | undefined): NativeImage;
    createFromBitmap(buffer: Buffer | ArrayBufferView, options: BitmapOptions): NativeImage;
    createFromBuffer(buffer: Buffer | ArrayBufferView, options?: Partial<BitmapOptions>): NativeImage;
    createFromDataUrl(url: string): NativeImage;
    createFromNamedImage(name: string): NativeImage;
    createThumbnailFromPath(path: string, size: Size): Promise<NativeImage>;
  }

  interface ShortcutDetails {
    target?: string | null;
    cwd?: string | null;
    args?: string;
    description?: string;
    icon?: string | null;
    iconIndex?: number;
    appUserModelId?: string;
    toastActivatorClsid?: string;
  }

  /** A shortcut as readShortcutLink() reads it back. */
  interface ShortcutLink {
    target: string;
    cwd: string;
    args: string;
    description: string;
    icon: string;
    iconIndex: number;
    appUserModelId: string;
    /** Only when the file has one: upper-case, in braces. */
    toastActivatorClsid?: string;
  }

  interface Shell {
    showItemInFolder(path: string): void;
    openPath(path: string): Promise<string>;
    openExternal(url: string, options?: {
      activate?: boolean; workingDirectory?: string; logUsage?: boolean;
    }): Promise<void>;
    trashItem(path: string): Promise<void>;
    beep(): void;
    writeShortcutLink(path: string, options: ShortcutDetails): boolean;
    writeShortcutLink(path: string, operation: 'create' | 'replace' | 'update' | '',
                      options: ShortcutDetails): boolean;
    readShortcutLink(path: string): ShortcutLink;
  }

  // ---------------------------------------------------------------------
  // Screen and theme (main process only)

  type SupportState = 'available' | 'unavailable' | 'unknown';

  interface Display {
    accelerometerSupport: SupportState;
    bounds: Rectangle;
    colorDepth: number;
    colorSpace: string;
    depthPerComponent: number;
    detected: boolean;
    displayFrequency: number;
    id: number;
    internal: boolean;
    label: string;
    maximumCursorSize: Size;
    monochrome: boolean;
    nativeOrigin: Point;
    rotation: 0 | 90 | 180 | 270;
    scaleFactor: number;
    size: Size;
    workArea: Rectangle;
    workAreaSize: Size;
    touchSupport: SupportState;
  }

  type DisplayChange = 'bounds' | 'workArea' | 'scaleFactor' | 'rotation';

  interface ScreenEvents {
    'display-added': (event: EmitterEvent, display: Display) => void;
    'display-removed': (event: EmitterEvent, display: Display) => void;
    'display-metrics-changed': (event: EmitterEvent, display: Display, changed: DisplayChange[]) => void;
  }

  /** The machine's displays; made by createScreen(). */
  interface Screen extends EventEmitter {
    on<E extends keyof ScreenEvents>(event: E, listener: ScreenEvents[E]): this;
    on(event: string | symbol, listener: Listener): this;
    once<E extends keyof ScreenEvents>(event: E, listener: ScreenEvents[E]): this;
    once(event: string | symbol, listener: Listener): this;
    addListener<E extends keyof ScreenEvents>(event: E, listener: ScreenEvents[E]): this;
    addListener(event: string | symbol, listener: Listener): this;
    off<E extends keyof ScreenEvents>(event: E, listener: ScreenEvents[E]): this;
    off(event: string | symbol, listener: Listener): this;
    removeListener<E extends keyof ScreenEvents>(event: E, listener: ScreenEvents[E]): this;
    removeListener(event: string | symbol, listener: Listener): this;

    cursorPosition(): Point;
    primaryDisplay(): Display;
    allDisplays(): Display[];
    displayNearestPoint(point: Point): Display;
    displayMatchingRect(rect: Rectangle): Display;
    pointScreenToDip(point: Point): Point;
    pointDipToScreen(point: Point): Point;
    rectScreenToDip(window: Window | null | undefined, rect: Rectangle): Rectangle;
    rectDipToScreen(window: Window | null | undefined, rect: Rectangle): Rectangle;
  }

  interface NativeThemeEvents {
    'updated': (event: EmitterEvent) => void;
  }

  interface NativeTheme extends EventEmitter {
    on<E extends keyof NativeThemeEvents>(event: E, listener: NativeThemeEvents[E]): this;
    on(event: string | symbol, listener: Listener): this;
    once<E extends keyof NativeThemeEvents>(event: E, listener: NativeThemeEvents[E]): this;
    once(event: string | symbol, listener: Listener): this;
    addListener<E extends keyof NativeThemeEvents>(event: E, listener: NativeThemeEvents[E]): this;
    addListener(event: string | symbol, listener: Listener): this;
    off<E extends keyof NativeThemeEvents>(event: E, listener: NativeThemeEvents[E]): this;
    off(event: string | symbol, listener: Listener): this;
    removeListener<E extends keyof NativeThemeEvents>(event: E, listener: NativeThemeEvents[E]): this;
    removeListener(event: string | symbol, listener: Listener): this;

    readonly usesDarkColors: boolean;
    themeSource: 'system' | 'dark' | 'light';
    readonly prefersMoreContrast: boolean;
    readonly prefersReducedTransparency: boolean;
    readonly usesDarkHighContrast: boolean;
    readonly inForcedColors: boolean;
    readonly systemSurfacesUseDarkColors: boolean;
  }

  // ---------------------------------------------------------------------
  // Crash reports, tracing, updates (main process only)

  interface CrashReporterOptions {
    submitUrl: string;
    uploadToServer?: boolean;
    ignoreSystemCrashHandler?: boolean;
    rateLimit?: boolean;
    compress?: boolean;
    globalExtra?: Record<string, string>;
    extra?: Record<string, string>;
  }

  interface CrashReport {
    date: Date;
    id: string;
  }

  interface CrashReporter {
    start(options: CrashReporterOptions): void;
    addExtraParameter(name: string, value: string): void;
    removeExtraParameter(name: string): void;
    getParameters(): Record<string, string>;
    getUploadedReports(): CrashReport[];
    getLastCrashReport(): CrashReport | null;
    setUploadToServer(upload: boolean): void;
    getUploadToServer(): boolean;
    getCrashesDirectory(): string;
  }

  type TraceConfig =
      | { categoryFilter: string; traceOptions: string }
      | { included_categories?: string[]; excluded_categories?: string[]; record_mode?: string };

  interface Tracing {
    listCategories(): Promise<string[]>;
    beginRecording(config: TraceConfig): Promise<void>;
    endRecording(path?: string): Promise<string>;
    queryBufferUsage(): Promise<{ fullness: number; eventCount: number }>;
  }

  /** The `updater-error` listener's error. */
  interface UpdaterError extends Error {
    code?: number;
    domain?: string;
  }

  interface UpdaterEvents {
    'updater-error': (error: UpdaterError, message: string) => void;
    'checking-for-update': (event: EmitterEvent) => void;
    'update-available': (event: EmitterEvent) => void;
    'update-not-available': (event: EmitterEvent) => void;
    'update-ready': (
        event: EmitterEvent, releaseNotes: string, releaseName: string, releaseDate: Date,
        updateUrl: string, restartToInstall: () => void) => void;
    'before-update-install': (event: EmitterEvent) => void;
  }

  interface Updater extends EventEmitter {
    on<E extends keyof UpdaterEvents>(event: E, listener: UpdaterEvents[E]): this;
    on(event: string | symbol, listener: Listener): this;
    once<E extends keyof UpdaterEvents>(event: E, listener: UpdaterEvents[E]): this;
    once(event: string | symbol, listener: Listener): this;
    addListener<E extends keyof UpdaterEvents>(event: E, listener: UpdaterEvents[E]): this;
    addListener(event: string | symbol, listener: Listener): this;
    off<E extends keyof UpdaterEvents>(event: E, listener: UpdaterEvents[E]): this;
    off(event: string | symbol, listener: Listener): this;
    removeListener<E extends keyof UpdaterEvents>(event: E, listener: UpdaterEvents[E]): this;
    removeListener(event: string | symbol, listener: Listener): this;

    setFeedUrl(url: string): void;
    getFeedUrl(): string;
    checkForUpdates(): void;
  }

  // ---------------------------------------------------------------------
  // net (main process and utility processes)

  type RedirectMode = 'follow' | 'error' | 'manual';
  type CredentialsMode = 'omit' | 'same-origin' | 'include';
  type CacheMode =
      'default' | 'no-store' | 'reload' | 'no-cache' | 'force-cache' | 'only-if-cached';

  interface NetRequestOptionsBase {
    method?: string;
    redirect?: RedirectMode;
    credentials?: CredentialsMode;
    useSessionCookies?: boolean;
    cache?: CacheMode;
    referrer?: string;
    referrerPolicy?: string;
    destination?: string;
    partition?: string;
    bypassCustomProtocolHandlers?: boolean;
  }

  interface NetFetchOptions extends NetRequestOptionsBase {
    headers?: Record<string, string> | Headers | Array<[string, string]>;
    body?: string | ArrayBuffer | ArrayBufferView | URLSearchParams | ReadableStream;
    signal?: AbortSignal;
  }

  interface NetRequestOptions extends NetRequestOptionsBase {
    url: string;
    headers?: Record<string, string>;
    chunkedEncoding?: boolean;
  }

  /** A network error: `code` the negative net error number, `codeName` its name. */
  interface NetError extends Error {
    code: number;
    codeName: string;
  }

  /** The response of a net request: a Readable of the body. */
  interface IncomingMessage extends Readable {
    readonly statusCode: number;
    readonly statusMessage: string;
    readonly httpVersion: string;
    readonly url: string;
    readonly headers: Record<string, string | string[]>;
    readonly rawHeaders: string[];
  }

  interface ClientRequestEvents {
    'redirect': (statusCode: number, method: string, url: string,
                 headers: Record<string, string[]>) => void;
    'upload-progress': (progress: { current: number; total: number }) => void;
    'response': (response: IncomingMessage) => void;
    'finish': () => void;
    'error': (error: NetError) => void;
    'abort': () => void;
    'close': () => void;
  }

  /** A Node-style client request made by net.request(). */
  interface ClientRequest extends EventEmitter {

    on<E extends keyof ClientRequestEvents>(event: E, listener: ClientRequestEvents[E]): this;
    on(event: string | symbol, listener: Listener): this;
    once<E extends keyof ClientRequestEvents>(event: E, listener: ClientRequestEvents[E]): this;
    once(event: string | symbol, listener: Listener): this;
    addListener<E extends keyof ClientRequestEvents>(event: E, listener: ClientRequestEvents[E]): this;
    addListener(event: string | symbol, listener: Listener): this;
    off<E extends keyof ClientRequestEvents>(event: E, listener: ClientRequestEvents[E]): this;
    off(event: string | symbol, listener: Listener): this;
    removeListener<E extends keyof ClientRequestEvents>(event: E, listener: ClientRequestEvents[E]): this;
    removeListener(event: string | symbol, listener: Listener): this;

    setHeader(name: string, value: string | number): void;
    getHeader(name: string): string | undefined;
    removeHeader(name: string): void;
    write(chunk: string | Buffer | ArrayBufferView, callback?: () => void): void;
    write(chunk: string | Buffer | ArrayBufferView, encoding?: BufferEncoding,
          callback?: () => void): void;
    chunkedEncoding: boolean;
    end(callback?: () => void): void;
    end(chunk: string | Buffer | ArrayBufferView, callback?: () => void): void;
    end(chunk: string | Buffer | ArrayBufferView, encoding?: BufferEncoding,
        callback?: () => void): void;
    abort(): void;
    followRedirect(): void;
    readonly response: IncomingMessage | undefined;
  }

  interface Net {
    fetch(input: string | URL, options?: NetFetchOptions): Promise<Response>;
    request(options: string | URL | NetRequestOptions): ClientRequest;
    isOnline(): boolean;
    readonly online: boolean;
    isValidHeaderName(name: string): boolean;
    isValidHeaderValue(value: string): boolean;
    fileUrlToPath(url: string | URL): string;
    resolveHost(host: string, options?: { queryType?: 'A' | 'AAAA' }):
        Promise<{ endpoints: Array<{ address: string; family: 4 | 6 }> }>;
    /** The class of request()'s results, for instanceof tests. */
    readonly ClientRequest: Function & { readonly prototype: ClientRequest };
    /** The class of their responses, for instanceof tests. */
    readonly IncomingMessage: Function & { readonly prototype: IncomingMessage };
  }

  // ---------------------------------------------------------------------
  // The exports

  /** Main process only. */
  const app: App;
  /** Main process only. */
  const clipboard: Clipboard;
  /** Main process only. */
  const nativeImage: NativeImageFactory;
  /** Main process only. */
  const shell: Shell;
  /** Main process only: a new screen object (after the application is ready). */
  function createScreen(): Screen;
  /** Main process only. */
  const nativeTheme: NativeTheme;
  /** Main process only. */
  const crashReporter: CrashReporter;
  /** Main process and utility processes. */
  const net: Net;
  /** Main process only. */
  const tracing: Tracing;
  /** Main process only. */
  const updater: Updater;

  /** Main process: messages from pages; pages: messages to and from the main process. */
  const messages: Messages;
  /** Pages only (an isolated preload). */
  const bridge: Bridge;
  /** Pages only. */
  const frame: PageFrame;
  /** Pages only. */
  const pageUtils: PageUtils;

  /** Utility processes only: the channel to the main process's UtilityProcess. */
  const parentPort: ParentPort;

  // What a preload's `process` has beyond Node's (docs/api/preload.md); its
  // lifecycle events ("loaded", "document-start", "document-end", "exit")
  // take listeners without arguments.
  global {
    namespace NodeJS {
      interface Process {
        /** Preloads: "renderer". */
        readonly type?: string;
        /** Preloads: true in a sandboxed page. */
        readonly sandboxed?: boolean;
        /** Preloads: whether this is the page's main frame. */
        readonly isMainFrame?: boolean;
        /** Preloads: whether the page has context isolation. */
        readonly contextIsolated?: boolean;
        /** Preloads: this script context's id, unique within the renderer. */
        readonly contextId?: string;
      }
    }
  }
}
